#pragma once
// How an album page looks, in the album window's pixels: where its controls
// lie, its colours, its captions and its faces. A plain value, read once from
// the page view the renderer lays out off screen, so that the exports that set
// the page themselves (paper, the web page) stand on no widget.
#include <QColor>
#include <QFont>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <string>

namespace exportfloor {

// The colours the page is painted in.
struct PageColours {
    QColor window, textBack, textFore, nextBack, frameBack, noticeFore;
};

// The captions of the page's rows and "次".
struct PageCaptions {
    QString play, stop, music, wav, next;
};

// One control of the page: its name (the page's own, which the web page keeps
// as its id), where it lies in the window and the face it is written in.
struct PageControl {
    std::string name;
    QRect place;
    QFont font;
};

struct PageLook {
    QSize window;
    QSizeF cover; // the cover window
    // The tune's row ("再生", "停止"), the sound's row, their labels, the text
    // box, "次" and the picture's frame.
    PageControl playTune, stopTune, playSound, stopSound, tuneLabel, soundLabel, text, next, frame;
    std::string picture;   // the name of the picture in the frame
    QSizeF frameTwips;     // the frame as a picture is fitted into it
    QRect textViewport;    // in the text box
    double textMargin = 0; // around the text inside the viewport
    QRectF textArea;       // where the text goes, in the window
    double lineHeight = 0; // of a line of the text box
    QRect notice;          // where a notice stands in the frame
    QFont noticeFont;
    PageColours colours;
    PageCaptions captions;
};

} // namespace exportfloor
