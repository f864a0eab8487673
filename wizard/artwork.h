#pragma once
// The wizard's artwork, drawn by the program: the welcome picture of the first page, the
// narrow picture at the top left of the other pages, and the program's icon.
#include <QIcon>
#include <QPixmap>

// 478 x 255: a heading that welcomes the user, a line that asks them to follow the
// instructions, and the logo.
QPixmap WelcomePicture();
// The side picture of pages 2 to 5.
QPixmap PagePicture();
// The window's icon, the picture of the menu entry's icon, in the sizes a desktop asks for.
QIcon ProgramIcon();
