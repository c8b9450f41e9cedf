import Varnel

// The kit's filled button (see KitButton).
KitButton {
    kind: "filled"
}
