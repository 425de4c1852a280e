/*
 * Hands the instance to RunApplication and exits with its result.
 */
#include <windows.h>

#include "app/startup.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) { return tolvane::RunApplication(instance); }
