/*
 * Wraps a content widget in a new frameless scroll area that resizes it, for the caller to place
 * in a layout or tab.
 */
#include "core/forms/ScrollPage.h"

#include <QScrollArea>

QScrollArea* ScrollPage(QWidget* content, QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    return scroll;
}
