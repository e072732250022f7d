#pragma once
// The package-kind marks of the compile tab: a ticked and an empty box, 64 x 75 pixels.
#include <QPixmap>

QPixmap TickedBoxPicture();
QPixmap EmptyBoxPicture();
