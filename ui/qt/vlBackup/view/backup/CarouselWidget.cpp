#include "view/backup/CarouselWidget.h"

#include "view/shell/ViewText.h"
#include "model/LoginProfileModel.h"
#include "model/ProfileModel.h"
#include "view/shell/PushButton.h"

#include "ui_CarouselWidget.h"

#include <QFontMetrics>
#include <QHash>
#include <QHBoxLayout>

#include <algorithm>

namespace vl::view {

namespace {

const char kProfileIndex[] = "profileIndex";

struct ButtonLook {
    const char* objectName;
    const char* logo;
};

ButtonLook lookOf(const vl::model::ProfileModel& profile)
{
    const bool encrypted = profile.isEncrypted();
    switch (profile.getPlatform()) {
    case vl::model::ProfileModel::PLATFORM_MAC:
        return encrypted ? ButtonLook { "macEncrypted", "ch-profile-mac-secure-mini.png" }
                         : ButtonLook { "mac", "ch-profile-mac-mini.png" };
    case vl::model::ProfileModel::PLATFORM_LINUX:
        return encrypted ? ButtonLook { "linuxEncrypted", "ch-profile-linux-secure-mini.png" }
                         : ButtonLook { "linux", "ch-profile-linux-mini.png" };
    default:
        return encrypted ? ButtonLook { "winEncrypted", "ch-profile-win-secure-mini.png" }
                         : ButtonLook { "win", "ch-profile-win-mini.png" };
    }
}

// The room a button's style leaves around its text; buttons of one look share it.
int textPadding(QPushButton& button)
{
    // A probe wide enough that the style's minimum button width plays no part.
    const QString probe(20, QLatin1Char('x'));
    const int probeWidth = QFontMetrics(button.font()).horizontalAdvance(probe);
    button.setText(probe);
    return std::max(0, button.sizeHint().width() - probeWidth);
}

// The name as far as it fits in `room`, with an ellipsis when cut. Only a
// head of the name that surely overflows is measured: a long name costs no
// more than a short one.
QString fittedText(const QFontMetrics& metrics, const QString& name, int room)
{
    const qsizetype head = 2 * room / std::max(1, metrics.averageCharWidth()) + 4;
    if (name.size() > head) {
        // Cut within the head: the same cut as in the whole name.
        const QString start = name.left(head);
        const QString fitted = metrics.elidedText(start, Qt::ElideRight, room);
        if (fitted != start)
            return fitted;
    }
    return metrics.elidedText(name, Qt::ElideRight, room);
}

} // namespace

CarouselWidget::CarouselWidget(QSharedPointer<vl::model::LoginProfileModel> loginProfileModel, QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::CarouselWidget>())
    , m_loginProfileModel(std::move(loginProfileModel))
{
    m_ui->setupUi(this);
}

CarouselWidget::~CarouselWidget() = default;

void CarouselWidget::setProfileList(const QList<QSharedPointer<vl::model::ProfileModel>>& list)
{
    auto* layout = qobject_cast<QBoxLayout*>(m_ui->widgetProfilesList->layout());
    if (!layout)
        layout = new QHBoxLayout(m_ui->widgetProfilesList);
    // Every item goes, whatever it holds: a spacer left behind would stay
    // at index 0 for ever.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }

    m_profileList = list;
    const QString defaultName = getDefaultProfile();
    // Buttons of one look share their font and the room around their text.
    struct Face {
        QFontMetrics metrics;
        int room;
    };
    QHash<QString, Face> faces;
    for (const auto& profile : list) {
        if (!profile)
            continue;
        const QString& name = profile->getProfileName();
        auto* button = new widget::PushButton(QString());
        const ButtonLook look = lookOf(*profile);
        button->setObjectName(QLatin1String(look.objectName));
        profile->setLogoName(QLatin1String(look.logo));
        button->setProperty(kProfileIndex, name);
        // The full name stays in the property and the tool tip; the face
        // shows what fits.
        auto face = faces.constFind(button->objectName());
        if (face == faces.constEnd())
            face = faces.insert(
                button->objectName(), Face { QFontMetrics(button->font()), kButtonWidth - textPadding(*button) });
        // Shown as typed: "&" would be a mnemonic on the face, and a plain
        // tool tip shows an escaped name as its entities.
        button->setText(fittedText(face->metrics, name, face->room).replace(QLatin1Char('&'), QLatin1String("&&")));
        button->setToolTip(richToolTip(name));
        button->setFixedSize(kButtonWidth, kButtonHeight);
        button->setEnabled(profile->isAvailable());
        connect(button, &QPushButton::clicked, this, &CarouselWidget::slot_selectionChange);
        connect(button, &widget::PushButton::signal_doubleclicked, this, &CarouselWidget::signal_buttonclicked);
        button->setCheckable(true);
        button->setAutoExclusive(true);
        layout->addWidget(button);
        if (!defaultName.isEmpty() && name == defaultName) {
            button->click();
            button->setChecked(true);
        }
    }
}

QString CarouselWidget::getDefaultProfile() const
{
    // A profile that cannot be opened is never the one selected first.
    for (const auto& profile : m_profileList)
        if (profile && profile->isAvailable() && profile->isDefaultProfile())
            return profile->getProfileName();
    for (const auto& profile : m_profileList)
        if (profile && profile->isAvailable())
            return profile->getProfileName();
    return {};
}

void CarouselWidget::slot_selectionChange()
{
    const auto* button = qobject_cast<QPushButton*>(sender());
    if (!button)
        return;
    const QString name = button->property(kProfileIndex).toString();
    const auto profiles = m_profileList;
    for (const auto& profile : profiles) {
        if (profile && profile->getProfileName() == name) {
            m_loginProfileModel->setProfile(profile);
            emit signal_selectedProfileChanged();
        }
    }
}

} // namespace vl::view
