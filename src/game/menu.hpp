// The main menu over the map's menu window.
#ifndef GLIMMERPATH_MENU_HPP
#define GLIMMERPATH_MENU_HPP

void update_menu(float dt);
void draw_menu();

#endif
