// The app's own entry point under another name, for the start-up benchmark's app library, whose
// entry calls it and then watches for the workspace's first frame.
#define varnel_app_main varnel_real_app_main
#include "main.cpp"
