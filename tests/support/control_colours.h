#pragma once
// Reading the style's controls against what lies behind them: a window in
// the dark look must not keep the style's light faces, and every control's
// text must stand out from its face (or from the window where it has none).

#include <QColor>
#include <QList>

class QObject;
class QQuickItem;
class QQuickWindow;

namespace quirn::test {

// Relative luminance of an opaque colour, 0 (black) to 1 (white).
double luminance(const QColor &c);
// WCAG's contrast ratio of two opaque colours (1 to 21).
double contrast(const QColor &a, const QColor &b);
// `top` painted over the opaque `under`.
QColor over(const QColor &top, const QColor &under);

// Reads every visible control under `root` over the opaque `canvas`: its
// text stands out from its face (or the canvas), and in the dark look no
// face is light. Texts in `marks` are exempt from the contrast. Returns how
// many were read.
int checkControls(QQuickItem *root, const QColor &canvas, bool dark, const QList<QColor> &marks);

// Reads an open popup (a menu, a tool tip, a combo box's list) over the
// window's `canvas`: in the dark look its face is not light, and its label or
// the controls in it stand out from that face. Returns how many texts were
// read.
int checkPopup(QObject *popup, const QColor &canvas, bool dark, const QList<QColor> &marks);

// The popups open in `window`: the visible items of its overlay, each with a
// popup's face and content.
QList<QQuickItem *> openPopups(QQuickWindow *window);

}  // namespace quirn::test
