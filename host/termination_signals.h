#pragma once
// Turns SIGTERM and SIGINT into an ordinary close request of the window, so a session that
// ends the program gets the same orderly shutdown as a click on the close button.

#include <functional>

void onTerminationSignal(std::function<void()> handler);
