#pragma once
// A page whose controls may be taller or wider than a laptop's screen: shown
// in a scroll area, so the window fits and its buttons stay on the screen.
class QScrollArea;
class QWidget;

// Puts content (parentless or not) into a new frameless scroll area that
// resizes it; the area is what the caller adds to its layout or tab.
QScrollArea* ScrollPage(QWidget* content, QWidget* parent = nullptr);
