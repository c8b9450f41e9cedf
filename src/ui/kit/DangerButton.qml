import Varnel

// The kit's danger button (see KitButton).
KitButton {
    kind: "danger"
}
