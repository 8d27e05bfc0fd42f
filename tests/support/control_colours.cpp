/*
 * Walks a Qt Quick item tree for styled controls, works out each one's text colour and the opaque
 * colour behind it, and records test failures for weak contrast or a light face in the dark look.
 * checkControls() judges what read() returns for the controls that controlsIn() gathered.
 * checkPopup() first blends the popup's face over the canvas, then passes the result to
 * checkControls() as the new canvas. A tree without controls fails nothing, so only the returned
 * count reveals it.
 */
#include "support/control_colours.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace quirn::test {

namespace {

// The visible controls whose colours come from the style.
void controlsIn(QQuickItem *item, QList<QQuickItem *> &out) {
  // opacity() is the item's own value and does not reflect its parents, so a child of a fully
  // transparent item is dropped only because the walk stops here.
  if (!item || !item->isVisible() || item->opacity() == 0) return;
  // Matched by class name through inherits(), so types derived from these count too. A menu item
  // or check box is not a QQuickButton and needs its own entry.
  static const char *const kinds[] = {"QQuickButton",   "QQuickTextField", "QQuickTextArea", "QQuickComboBox",
                                      "QQuickSpinBox",  "QQuickCheckBox",  "QQuickSwitch",   "QQuickRadioButton",
                                      "QQuickMenuItem", "QQuickItemDelegate"};
  if (std::any_of(std::begin(kinds), std::end(kinds), [&](const char *k) { return item->inherits(k); })) out << item;
  for (QQuickItem *child : item->childItems()) controlsIn(child, out);
}

struct Reading {
  QString what;
  QColor text;
  QColor behind;  // opaque
  bool filled;    // a button or field face the style draws
};

// Leaves `text` invalid when no colour is found; checkControls() reports that as a failure.
Reading read(QQuickItem *control, const QColor &canvas) {
  Reading r;
  r.what = QString::fromLatin1(control->metaObject()->className()) + " " + control->objectName() + " \"" +
           control->property("text").toString().left(30) + "\"";
  r.behind = canvas;
  r.filled = false;
  // These three draw their text beside the indicator, so it is judged against the canvas even if
  // they have a background.
  const bool label = control->inherits("QQuickCheckBox") || control->inherits("QQuickSwitch") ||
                     control->inherits("QQuickRadioButton");
  auto *face = control->property("background").value<QQuickItem *>();
  // A background without a `color` property counts as no face, and the text is then compared with
  // the canvas.
  if (!label && face && face->isVisible() && face->opacity() > 0 && face->property("color").isValid()) {
    r.behind = over(face->property("color").value<QColor>(), canvas);
    r.filled = true;
  }
  // Text inputs carry the text colour themselves; for the others it is on the content item.
  if (control->inherits("QQuickTextField") || control->inherits("QQuickTextArea")) {
    r.text = control->property("color").value<QColor>();
  } else if (auto *content = control->property("contentItem").value<QQuickItem *>()) {
    r.text = content->property("color").value<QColor>();
  }
  return r;
}

}  // namespace

// WCAG's contrast ratio of two opaque colours (1 to 21).
double contrast(const QColor &a, const QColor &b) {
  const double la = luminance(a), lb = luminance(b);
  // The lighter colour goes on top, so the order of the arguments does not matter. White on black
  // gives 1.05 / 0.05 = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// `top` painted over the opaque `under`.
QColor over(const QColor &top, const QColor &under) {
  // Black with alpha 0.25 over white gives 0 * 0.25 + 1 * 0.75 = 0.75 in each channel. The result
  // is opaque.
  const double a = top.alphaF();
  return QColor::fromRgbF(top.redF() * a + under.redF() * (1 - a), top.greenF() * a + under.greenF() * (1 - a),
                          top.blueF() * a + under.blueF() * (1 - a));
}

double luminance(const QColor &c) {
  // Undoes the sRGB curve before weighting. A grey of 0.5 comes out near 0.21, just too light for
  // the 0.2 limit on dark faces. Alpha is ignored, so translucent colours must go through over()
  // first.
  const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

int checkControls(QQuickItem *root, const QColor &canvas, bool dark, const QList<QColor> &marks) {
  QList<QQuickItem *> controls;
  controlsIn(root, controls);
  int checked = 0;
  for (QQuickItem *c : controls) {
    const Reading r = read(c, canvas);
    SCOPED_TRACE(r.what.toStdString());
    EXPECT_TRUE(r.text.isValid());
    if (!r.text.isValid()) continue;
    ++checked;
    if (dark && r.filled) {
      EXPECT_LT(luminance(r.behind), 0.2) << "a light face: " << r.behind.name().toStdString();
    }
    // `marks` is compared with the colour as read, alpha included, before any blending. An exempt
    // text still counts as checked.
    if (!marks.contains(r.text)) {
      EXPECT_GE(contrast(over(r.text, r.behind), r.behind), 3.0)
          << r.text.name(QColor::HexArgb).toStdString() << " on " << r.behind.name().toStdString();
    }
  }
  return checked;
}

int checkPopup(QObject *popup, const QColor &canvas, bool dark, const QList<QColor> &marks) {
  auto *face = popup->property("background").value<QQuickItem *>();
  EXPECT_TRUE(face && face->property("color").isValid()) << "a popup with no face";
  // EXPECT_TRUE records the failure but does not return, so this test keeps a null face from being
  // used below.
  if (!face || !face->property("color").isValid()) return 0;
  const QColor behind = over(face->property("color").value<QColor>(), canvas);
  if (dark) {
    EXPECT_LT(luminance(behind), 0.2) << "a light popup face: " << behind.name().toStdString();
  }
  int checked = 0;
  // A tool tip: its label is its content.
  auto *content = popup->property("contentItem").value<QQuickItem *>();
  if (content && content->property("text").isValid() && content->property("color").isValid()) {
    const QColor text = content->property("color").value<QColor>();
    ++checked;
    if (!marks.contains(text)) {
      EXPECT_GE(contrast(over(text, behind), behind), 3.0)
          << "label " << text.name(QColor::HexArgb).toStdString() << " on " << behind.name().toStdString();
    }
  }
  // A menu or a list: the controls on the popup's own item, over its face.
  if (QQuickItem *item = face->parentItem()) checked += checkControls(item, behind, dark, marks);
  return checked;
}

QList<QQuickItem *> openPopups(QQuickWindow *window) {
  QList<QQuickItem *> out;
  // Open popups sit in an overlay directly under the window's content item, so two levels are
  // enough. Without an overlay the list is empty.
  for (QQuickItem *top : window->contentItem()->childItems())
    if (top->inherits("QQuickOverlay"))
      for (QQuickItem *item : top->childItems())
        if (item->inherits("QQuickPopupItem") && item->isVisible() && item->opacity() > 0) out << item;
  return out;
}

}  // namespace quirn::test
