#pragma once
// Resource numbers shared by the resource script and the code that loads them.

#define VARNEL_APP_ICON 101
