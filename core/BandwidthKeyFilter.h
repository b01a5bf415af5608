#pragma once
// The keys a bandwidth field takes ("512k", "1,5M", "1G"): digits, a decimal
// comma or point, "k", "M", "G" and Backspace. The subscriber and device editors and the bulk edit share it.
#include <QObject>
#include <QString>

class QKeyEvent;

bool IsDigitKey(const QString& t);
// A typed character (not a control key such as Tab, Enter or Esc).
bool IsTypedCharacter(const QKeyEvent* k);
// A typed character a bandwidth field refuses.
bool BandwidthKeyRefused(const QKeyEvent* k);

// Installed on a line edit, swallows the keys BandwidthKeyRefused refuses.
class TBandwidthKeyFilter : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
};
