import Varnel

// The kit's text button (see KitButton).
KitButton {
    kind: "text"
}
