import Varnel

// The kit's outlined button (see KitButton).
KitButton {
    kind: "outlined"
}
