// Placeholder until the title menu is built.
#include "shell/title_menu.h"

int32_t menuCursor, menuItemCount;
int32_t runTitleMenu() { return 4; }
void showInfoPages() {}
int32_t menuCursorStep() { return 0; }
