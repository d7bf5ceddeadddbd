/*
 * Builds the layer's buttons on toolkit buttons: a bevel button, a check box, a radio button, and
 * a data-control navigator bar of four arrow buttons around a caption. Each toolkit click is
 * passed to Dispatch, then raises the control's Action or, for the navigator, calls MoveTo with
 * the direction. Captions call nameForAssistiveTechnology after each change. Each class builds its
 * designed property table once, extending textPropertyTable.
 */
#include "platform/ui/buttons.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QToolButton>

namespace wl {

// ---- BevelButton -------------------------------------------------------------------------

BevelButton::BevelButton() : ShowsText(new QToolButton)
{
    auto* button = static_cast<QToolButton*>(widget());
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QObject::connect(button, &QToolButton::clicked, signalContext(), [this] { Dispatch([this] { Push(); }); });
}

std::string BevelButton::Caption() const
{
    // Multi-line captions cross through LfToCr here and CrToLf in the setter.
    return LfToCr(static_cast<QToolButton*>(widget())->text().toStdString());
}

void BevelButton::Caption(const std::string& caption)
{
    static_cast<QToolButton*>(widget())->setText(QString::fromStdString(CrToLf(caption)));
    // Rerun after each change; accessibleCaption hands it the new caption.
    nameForAssistiveTechnology();
}

std::string BevelButton::accessibleCaption() const { return Caption(); }

void BevelButton::Push()
{
    // Runs checkWidget before raising Action, whether the push came from a click or from the
    // program.
    checkWidget();
    RaiseEvent(*this, Action);
}

const PropertyTable& BevelButton::propertyTable() const
{
    using K = BevelButton;
    // Built on first use and shared by every bevel button.
    static const PropertyTable table = ExtendTable<K>(
        textPropertyTable(), "BevelButton", {{"Caption", [](K& c, const Property& p) { c.Caption(AsString(p)); }}});
    return table;
}

// ---- CheckBox and RadioButton ------------------------------------------------------------

namespace {
QAbstractButton* Toggle(QWidget* widget) { return static_cast<QAbstractButton*>(widget); }
} // namespace

ToggleButton::ToggleButton(QWidget* button, std::function<void()> clicked) : ShowsText(button)
{
    // The subclass's callback is moved into the connection and dispatched once per click.
    QObject::connect(Toggle(button), &QAbstractButton::clicked, signalContext(),
                     [clicked = std::move(clicked)] { Dispatch(clicked); });
}

// Unlike the bevel button, the caption gets no CR conversion.
std::string ToggleButton::Caption() const { return Toggle(widget())->text().toStdString(); }
void ToggleButton::Caption(const std::string& caption)
{
    Toggle(widget())->setText(QString::fromStdString(caption));
    nameForAssistiveTechnology();
}

std::string ToggleButton::accessibleCaption() const { return Caption(); }
bool ToggleButton::Value() const { return Toggle(widget())->isChecked(); }
// The toolkit's clicked signal fires only on user clicks, so setting Value from the program raises
// no Action.
void ToggleButton::Value(bool on) { Toggle(widget())->setChecked(on); }

const PropertyTable& ToggleButton::propertyTable() const
{
    using K = ToggleButton;
    static const PropertyTable table =
        ExtendTable<K>(textPropertyTable(), "ToggleButton",
                       {
                           {"Caption", [](K& c, const Property& p) { c.Caption(AsString(p)); }},
                           {"Value", [](K& c, const Property& p) { c.Value(AsBool(p)); }},
                       });
    return table;
}

// Check boxes and radio buttons differ only in their toolkit widget; both raise Action on a click.
CheckBox::CheckBox() : ToggleButton(new QCheckBox, [this] { RaiseEvent(*this, Action); }) {}

RadioButton::RadioButton() : ToggleButton(new QRadioButton, [this] { RaiseEvent(*this, Action); }) {}

// ---- DataControl --------------------------------------------------------------------------

namespace {
QWidget* MakeNavigator()
{
    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // nullptr marks where the stretching caption label sits, between the two pairs of buttons.
    const char* const arrows[] = {"|<", "<", nullptr, ">", ">|"};
    for (const char* arrow : arrows) {
        if (!arrow) {
            auto* caption = new QLabel;
            caption->setObjectName("caption");
            caption->setAlignment(Qt::AlignCenter);
            row->addWidget(caption, 1);
            continue;
        }
        auto* button = new QToolButton;
        button->setText(QString::fromLatin1(arrow));
        row->addWidget(button);
    }
    return bar;
}
} // namespace

DataControl::DataControl() : ShowsText(MakeNavigator())
{
    static const Move moves[] = {Move::First, Move::Previous, Move::Next, Move::Last};
    // Direct children come back in creation order, so the buttons map to First, Previous, Next and
    // Last; the label is skipped by type.
    const auto buttons = widget()->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly);
    for (int i = 0; i < buttons.size() && i < 4; ++i) {
        const Move move = moves[i];
        QObject::connect(buttons[i], &QToolButton::clicked, signalContext(),
                         [this, move] { Dispatch([this, move] { Navigate(move); }); });
    }
}

QWidget* DataControl::textWidget() const { return widget()->findChild<QLabel*>("caption"); }

std::string DataControl::Caption() const
{
    return static_cast<QLabel*>(textWidget())->text().toStdString();
}

void DataControl::Caption(const std::string& caption)
{
    static_cast<QLabel*>(textWidget())->setText(QString::fromStdString(caption));
    nameForAssistiveTechnology();
}

std::string DataControl::accessibleCaption() const { return Caption(); }

void DataControl::Navigate(Move move)
{
    checkWidget();
    if (MoveTo) {
        // A shared reference keeps the control alive until the handler returns, even if the
        // handler drops the control.
        auto self = shared_from_this();
        MoveTo(*this, move);
    }
}

const PropertyTable& DataControl::propertyTable() const
{
    using K = DataControl;
    static const PropertyTable table = ExtendTable<K>(
        textPropertyTable(), "DataControl", {{"Caption", [](K& c, const Property& p) { c.Caption(AsString(p)); }}});
    return table;
}

} // namespace wl
