#pragma once
// The converter's about box: the common box with the product picture, the title beside it.
#include "deckcvt/window/ztFormAbout.h"

class TztFrmDeckcvtAbout : public TztFrmAbout {
    Q_OBJECT
public:
    explicit TztFrmDeckcvtAbout(QWidget* parent = nullptr);
};
