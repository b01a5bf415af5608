// The main window's own small commands: the timing log behind the version
// panel, "Generowanie faktur", "Wystaw PZ", the document lists and the
// gambling domain list.
#include "mainwindow/forms/Glowny.h"

#include "core/MessageBox.h"
#include "core/Operatorzy.h"
#include "core/Session.h"
#include "core/forms/LogTemp.h"
#include "mainwindow/forms/MainWindowHooks.h"
#include "network/HazardDomeny.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

// Runs a handler on a left double click of the watched widget.
class TDoubleClickFilter : public QObject
{
public:
    // Parents itself to the watched widget, so it is deleted with it, and filters only the
    // children that exist now; children added later are not watched.
    TDoubleClickFilter(QWidget* watched, std::function<void()> handler)
        : QObject(watched), m_handler(std::move(handler))
    {
        watched->installEventFilter(this);
        for (QWidget* child : watched->findChildren<QWidget*>())
            child->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        // A left double click on the widget or any watched child is consumed, so the child never
        // sees it. Every other event passes through unchanged.
        if (e->type() != QEvent::MouseButtonDblClick ||
            static_cast<QMouseEvent*>(e)->button() != Qt::LeftButton)
            return false;
        m_handler();
        return true;
    }

private:
    std::function<void()> m_handler;
};

} // namespace

// Builds a framed, sunken panel with a centred version label. A double click anywhere on it runs
// ThemedPanel20DblClick under RunGuarded.
QWidget* TFormGlowny::buildThemedPanel20(QWidget* parent)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName(QStringLiteral("ThemedPanel20"));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Sunken);
    auto* l = new QVBoxLayout(panel);
    l->setContentsMargins(4, 2, 4, 2);
    auto* version = new QLabel(QStringLiteral("Orlix6 KSeF ") + ProgramVersion, panel);
    version->setAlignment(Qt::AlignCenter);
    l->addWidget(version);
    // Created after the label is added, so the label is among the children that get the filter.
    new TDoubleClickFilter(panel, [this] { RunGuarded([this] { ThemedPanel20DblClick(); }); });
    ThemedPanel20 = panel;
    return panel;
}

QWidget* TFormGlowny::buildImage1(QWidget* parent)
{
    Image1 = new QLabel(QStringLiteral("ORLIX"), parent);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setStyleSheet(QStringLiteral("font: bold 14pt; color: #1f4e8c;"));
    // The label has no children, so only the label itself is watched.
    new TDoubleClickFilter(Image1, [this] { RunGuarded([this] { Image1DblClick(); }); });
    return Image1;
}

void TFormGlowny::ThemedPanel20DblClick()
{
    // The log dialog is created on the first double click and then reused. exec blocks until it
    // closes.
    if (!FormLogTemp) FormLogTemp = new TFormLogTemp();
    FormLogTemp->exec();
}

void TFormGlowny::SpeedButtonEx20Click()
{
    // The rights check comes first, so a user without right 1 is refused before learning whether
    // the part exists. An empty hook shows which part is missing.
    if (RightDenied(1)) return;
    if (!MainWindowHooks().openInvoicingRun)
        return ShowProgramPartMissing(QStringLiteral("Generowanie faktur"));
    MainWindowHooks().openInvoicingRun();
    // Runs after the hook returns, so the user list reflects what the run changed.
    RefreshUsers();
}

void TFormGlowny::addUser()
{
    if (!MainWindowHooks().openNewUser) return ShowProgramPartMissing(QStringLiteral("Dodaj"));
    MainWindowHooks().openNewUser();
}

void TFormGlowny::editUser()
{
    if (!MainWindowHooks().openUserEditor) return ShowProgramPartMissing(QStringLiteral("Edytuj"));
    // A result of 0 means no user is current, so the editor is not opened. The list is reloaded
    // only when the editor reports true.
    const int id = CurrentUserIndex();
    if (id != 0 && MainWindowHooks().openUserEditor(id)) RefreshUsers();
}

void TFormGlowny::PlatnosciMasoweClick()
{
    if (RightDenied(2)) return;
    if (!MainWindowHooks().openBulkPayments)
        return ShowProgramPartMissing(QStringLiteral("Płatności masowe"));
    MainWindowHooks().openBulkPayments();
    RefreshUsers();
}

void TFormGlowny::SpeedButtonEx23Click()
{
    // Goes straight to issueDemand, with no rights check at this level.
    issueDemand();
}

void TFormGlowny::Uaktualnij()
{
    // Any answer other than Yes leaves the domain list untouched.
    if (TMD::MessageDlg(
            QStringLiteral("Czy chcesz pobrać aktualną listę domen blokowanych na podstawie Ustawy "
                           "Hazardowej?"),
            mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    const THazardUpdate outcome = UpdateHazardDomains();
    // The same message text gets an information icon when the list changed and a warning icon
    // otherwise.
    TMD::MessageDlg(HazardUpdateMessage(outcome), outcome.Changed ? mtInformation : mtWarning, mbOK);
}

void TFormGlowny::openList(const QString& caption, int level, const std::function<void()>& opener)
{
    // Checked before the opener, as in SpeedButtonEx20Click. An empty opener reports the caption
    // as a missing part.
    if (RightDenied(level)) return;
    if (!opener) return ShowProgramPartMissing(caption);
    opener();
    RefreshUsers();
}

void TFormGlowny::ShowUserInvoices()
{
    // The wrapping lambda is built only when the hook is set. Otherwise an empty function makes
    // openList report the part missing.
    openList(QStringLiteral("Pokaz faktury"), 3,
             MainWindowHooks().openFvUser ? [] { MainWindowHooks().openFvUser(0); }
                                          : std::function<void()>());
}

void TFormGlowny::ShowUserDemands()
{
    openList(QStringLiteral("Pokaż PZ"), 3,
             MainWindowHooks().openPzUser ? [] { MainWindowHooks().openPzUser(0); }
                                          : std::function<void()>());
}
