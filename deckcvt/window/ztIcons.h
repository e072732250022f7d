#pragma once
// The window's shared 16 x 16 image list: the status pictures of the result list and the
// toolbar pictures. Each comes from the desktop's icon theme when the theme has a fitting icon,
// else from a small picture drawn here, so no index in the list is ever empty (also on the
// offscreen platform, which has no theme). GUI thread only.
#include <QIcon>

class TztIcons {
public:
    enum Index {
        Pending = 0,
        Success = 1,
        Failure = 2,
        Open = 3,
        New = 4,
        Save = 5,
        SaveAs = 6,
        Update = 7,
        Help = 8,
        Home = 9,
        Support = 10,
        About = 11,
        Converting = 12, // a row whose job a worker has in hand
        Config = 14,
    };
    static constexpr int Size = 16;

    // The picture at index; a null icon for an index outside the list above.
    static QIcon Icon(int index);
};
