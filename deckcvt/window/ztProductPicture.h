#pragma once
// The product's picture: two slides, an older one behind a newer one, joined by the
// converter's arrow. Drawn at any size, so one drawing serves the window's icon and the
// installed icons.
#include <QIcon>
#include <QImage>

QImage ProductPicture(int Size);
// The picture at the usual icon sizes, as the windows' icon.
QIcon ProductIcon();
