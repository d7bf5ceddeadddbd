/*
 * Wraps toolkit editors as the layer's text controls. EditField keeps a single-line and a
 * multi-line editor in a stacked layout, shows one of them, and forwards changes from the shown
 * one only. TextArea and TextField each wrap one editor and share TextEdit's properties, which
 * tell the two apart by casting the widget. Every toolkit change signal is handed to Dispatch and
 * then to textChanged, which cuts the text back to LimitText with signals blocked and raises
 * TextChange once. Multi-line text passes through CrToLf on the way in and LfToCr on the way out;
 * single-line text is not converted.
 */
#include "text_controls.h"

#include "spell_check.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace wl {

namespace {

// Codes 2 and 3 give centre and right; 0, 1 and any other value give left.
Qt::Alignment AlignmentFlag(int code)
{
    switch (code) {
    case 2:
        return Qt::AlignHCenter;
    case 3:
        return Qt::AlignRight;
    default:
        return Qt::AlignLeft;
    }
}

// Used only for multi-line editors, so designed text goes in through CrToLf and comes out through
// LfToCr.
QString ToQt(const std::string& text) { return QString::fromStdString(CrToLf(text)); }
std::string FromQt(const QString& text) { return LfToCr(text.toStdString()); }

void TruncateDocument(QTextEdit* edit, int length)
{
    // Through a cursor, so that styled text keeps its styles.
    QTextCursor cursor(edit->document());
    // Callers pass a length below the current length, so the cursor lands inside the text. For
    // example, length 5 on 8 characters selects positions 5 to 8 and leaves the first 5.
    cursor.setPosition(length);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

// The plain text's length as a QString, counted in UTF-16 units, which is what LimitText is
// compared against.
int DocumentLength(const QTextEdit* edit) { return static_cast<int>(edit->toPlainText().size()); }

} // namespace

// ---- EditField ----------------------------------------------------------------------------------

namespace {
// Index 0 of the stack is the single-line editor and index 1 the multi-line one, which Multiline
// relies on. The object names are how line() and area() find them again.
QWidget* MakeEditField()
{
    auto* holder = new QWidget;
    auto* stack = new QStackedLayout(holder);
    stack->setContentsMargins(0, 0, 0, 0);
    auto* line = new QLineEdit;
    line->setObjectName("line");
    auto* area = new QTextEdit;
    area->setObjectName("area");
    area->setAcceptRichText(false);
    area->setTabChangesFocus(true);
    stack->addWidget(line);
    stack->addWidget(area);
    return holder;
}
} // namespace

EditField::EditField() : RectControl(MakeEditField())
{
    // Both editors stay connected, but only the one matching m_multiline forwards its change, so
    // edits to the hidden editor raise no TextChange.
    QObject::connect(line(), &QLineEdit::textChanged, signalContext(), [this] {
        if (!m_multiline)
            Dispatch([this] { textChanged(); });
    });
    QObject::connect(area(), &QTextEdit::textChanged, signalContext(), [this] {
        if (m_multiline)
            Dispatch([this] { textChanged(); });
    });
}

QLineEdit* EditField::line() const { return widget()->findChild<QLineEdit*>("line"); }
QTextEdit* EditField::area() const { return widget()->findChild<QTextEdit*>("area"); }

std::string EditField::Text() const
{
    // Single-line text is returned as it is, with no LfToCr conversion.
    return m_multiline ? FromQt(area()->toPlainText()) : line()->text().toStdString();
}

void EditField::Text(const std::string& text)
{
    if (m_multiline)
        area()->setPlainText(ToQt(text));
    else
        line()->setText(QString::fromStdString(text));
}

void EditField::Multiline(bool multiline)
{
    if (multiline == m_multiline)
        return;
    // The text moves to the editor that shows it; a single line keeps the
    // first line only, as a one-line field cannot hold more.
    const std::string text = Text();
    // The flag is set only after Text() has read the editor being left.
    m_multiline = multiline;
    {
        // Signals are blocked while both editors are rewritten, so switching raises no TextChange.
        // Text without a CR is kept whole, because find then returns npos.
        const QSignalBlocker lineBlocker(line());
        const QSignalBlocker areaBlocker(area());
        if (multiline) {
            area()->setPlainText(ToQt(text));
            line()->clear();
        } else {
            line()->setText(QString::fromStdString(text.substr(0, text.find('\r'))));
            area()->clear();
        }
    }
    static_cast<QStackedLayout*>(widget()->layout())->setCurrentIndex(multiline ? 1 : 0);
}

// Reads the single-line editor only; the setter keeps both editors in step.
bool EditField::ReadOnly() const { return line()->isReadOnly(); }

void EditField::ReadOnly(bool readOnly)
{
    line()->setReadOnly(readOnly);
    area()->setReadOnly(readOnly);
}

void EditField::LimitText(int length)
{
    m_limitText = std::max(length, 0);
    // A negative length counts as 0, meaning no limit, which the line editor gets as a maximum of
    // 32767. The multi-line editor has no such setting and is cut back in textChanged instead.
    line()->setMaxLength(m_limitText > 0 ? m_limitText : 32767);
}

void EditField::textChanged()
{
    // The cut is made with the area's signals blocked, so it does not raise a second change. For
    // example, limit 10 with 12 characters typed leaves 10 characters and one TextChange.
    if (m_multiline && m_limitText > 0 && DocumentLength(area()) > m_limitText) {
        const QSignalBlocker blocker(area());
        TruncateDocument(area(), m_limitText);
    }
    RaiseEvent(*this, TextChange);
}

bool EditField::SetProperty(const Property& p)
{
    const std::string& n = p.name;
    // Each name handled here returns true; unknown names go to setTextProperty and then to
    // RectControl.
    if (n == "Text")
        Text(AsString(p));
    else if (n == "Multiline")
        Multiline(AsBool(p));
    else if (n == "ReadOnly")
        ReadOnly(AsBool(p));
    else if (n == "LimitText")
        LimitText(AsInt(p));
    else if (n == "Password")
        line()->setEchoMode(AsBool(p) ? QLineEdit::Password : QLineEdit::Normal);
    else if (n == "CueText")
        line()->setPlaceholderText(QString::fromStdString(AsString(p)));
    else if (n == "Alignment") {
        // Both editors get the alignment, so it holds across a Multiline switch; the line editor
        // is also centred vertically.
        line()->setAlignment(AlignmentFlag(AsInt(p)) | Qt::AlignVCenter);
        QTextOption option = area()->document()->defaultTextOption();
        option.setAlignment(AlignmentFlag(AsInt(p)));
        area()->document()->setDefaultTextOption(option);
    } else if (n == "Border") {
        line()->setFrame(AsBool(p));
        area()->setFrameShape(AsBool(p) ? QFrame::StyledPanel : QFrame::NoFrame);
    } else if (n == "BackColor") {
        const Color c = AsColor(p);
        QPalette palette = widget()->palette();
        // Set on the holder's palette, which both editors inherit unless they set their own.
        palette.setColor(QPalette::Base, QColor(c.r, c.g, c.b));
        widget()->setPalette(palette);
    } else if (n == "ScrollbarVertical")
        area()->setVerticalScrollBarPolicy(AsBool(p) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    else if (n == "ScrollbarHorizontal") {
        // A horizontal scroll bar turns line wrapping off, so long lines scroll instead of
        // wrapping.
        area()->setHorizontalScrollBarPolicy(AsBool(p) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        area()->setLineWrapMode(AsBool(p) ? QTextEdit::NoWrap : QTextEdit::WidgetWidth);
    } else if (n == "Styled")
        area()->setAcceptRichText(AsBool(p));
    else if (n == "AcceptTabs")
        area()->setTabChangesFocus(!AsBool(p));
    else if (n == "Format")
        m_format = AsString(p);
    else if (n == "Mask")
        m_mask = AsString(p);
    else if (n == "AutomaticallyCheckSpelling") {
        m_checkSpelling = AsBool(p);
        CheckSpelling(area()->document(), m_checkSpelling);
    } else if (n == "HideSelection")
        (void)AsBool(p); // the selection always shows here
    else if (setTextProperty(p))
        return true;
    else
        return RectControl::SetProperty(p);
    return true;
}

// ---- TextEdit -----------------------------------------------------------------------------------

TextEdit::TextEdit(QWidget* editor) : RectControl(editor) {}

bool TextEdit::ReadOnly() const
{
    // Any widget that is not a multi-line editor is taken to be a single-line one; these are the
    // two kinds the subclasses construct.
    if (auto* area = qobject_cast<QTextEdit*>(widget()))
        return area->isReadOnly();
    return static_cast<QLineEdit*>(widget())->isReadOnly();
}

void TextEdit::ReadOnly(bool readOnly)
{
    if (auto* area = qobject_cast<QTextEdit*>(widget()))
        area->setReadOnly(readOnly);
    else
        static_cast<QLineEdit*>(widget())->setReadOnly(readOnly);
}

void TextEdit::LimitText(int length)
{
    // A single-line editor enforces the limit itself through its maximum length. A multi-line
    // editor that is already longer is cut back at once.
    m_limitText = std::max(length, 0);
    if (auto* line = qobject_cast<QLineEdit*>(widget()))
        line->setMaxLength(m_limitText > 0 ? m_limitText : 32767);
    else if (m_limitText > 0 && textLength() > m_limitText)
        truncateText(m_limitText);
}

void TextEdit::Alignment(int alignment)
{
    m_alignment = alignment;
    if (auto* area = qobject_cast<QTextEdit*>(widget())) {
        QTextOption option = area->document()->defaultTextOption();
        option.setAlignment(AlignmentFlag(alignment));
        area->document()->setDefaultTextOption(option);
    } else {
        static_cast<QLineEdit*>(widget())->setAlignment(AlignmentFlag(alignment) | Qt::AlignVCenter);
    }
}

Color TextEdit::TextColor() const
{
    const QColor c = widget()->palette().color(QPalette::Text);
    return RGB(c.red(), c.green(), c.blue());
}

void TextEdit::TextColor(Color color)
{
    QPalette palette = widget()->palette();
    palette.setColor(QPalette::Text, QColor(color.r, color.g, color.b));
    widget()->setPalette(palette);
    // Selection colours are recomputed because a hidden selection takes its colours from Text and
    // Base.
    applySelectionColours();
}

Color TextEdit::BackColor() const
{
    const QColor c = widget()->palette().color(QPalette::Base);
    return RGB(c.red(), c.green(), c.blue());
}

void TextEdit::BackColor(Color color)
{
    QPalette palette = widget()->palette();
    palette.setColor(QPalette::Base, QColor(color.r, color.g, color.b));
    widget()->setPalette(palette);
    applySelectionColours();
}

bool TextEdit::Border() const
{
    if (auto* area = qobject_cast<QTextEdit*>(widget()))
        return area->frameShape() != QFrame::NoFrame;
    return static_cast<QLineEdit*>(widget())->hasFrame();
}

void TextEdit::Border(bool border)
{
    if (auto* area = qobject_cast<QTextEdit*>(widget()))
        area->setFrameShape(border ? QFrame::StyledPanel : QFrame::NoFrame);
    else
        static_cast<QLineEdit*>(widget())->setFrame(border);
}

void TextEdit::HideSelection(bool hide)
{
    m_hideSelection = hide;
    applySelectionColours();
}

void TextEdit::applySelectionColours()
{
    // Inactive, a hidden selection is drawn in the text's own colours.
    QPalette palette = widget()->palette();
    // When hidden, the inactive highlight becomes the widget's own Base and Text, so an unfocused
    // selection looks like plain text. When shown, the inactive colours are taken back from the
    // application palette for this widget, undoing an earlier hide.
    const QPalette& source = m_hideSelection ? palette : QApplication::palette(widget());
    const QColor highlight = source.color(QPalette::Inactive, m_hideSelection ? QPalette::Base : QPalette::Highlight);
    const QColor text = source.color(QPalette::Inactive, m_hideSelection ? QPalette::Text : QPalette::HighlightedText);
    palette.setColor(QPalette::Inactive, QPalette::Highlight, highlight);
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText, text);
    widget()->setPalette(palette);
}

// Only stored here. TextArea's override also applies it to its editor, while TextField keeps just
// the stored value.
void TextEdit::AcceptTabs(bool accept) { m_acceptTabs = accept; }

void TextEdit::AutomaticallyCheckSpelling(bool check)
{
    m_checkSpelling = check;
    // Spelling is only checked in multi-line editors; for a text field the flag is just stored.
    if (auto* area = qobject_cast<QTextEdit*>(widget()))
        CheckSpelling(area->document(), check);
}

void TextEdit::textChanged()
{
    if (m_limitText > 0 && textLength() > m_limitText) {
        // Blocking the widget's signals stops the truncation, which changes the text again, from
        // calling back in here.
        const QSignalBlocker blocker(widget());
        truncateText(m_limitText);
    }
    RaiseEvent(*this, TextChange);
}

bool TextEdit::SetProperty(const Property& p)
{
    const std::string& n = p.name;
    // Handles the properties common to both text edits; subclasses handle their own names first
    // and fall back here.
    if (n == "Text")
        Text(AsString(p));
    else if (n == "ReadOnly")
        ReadOnly(AsBool(p));
    else if (n == "LimitText")
        LimitText(AsInt(p));
    else if (n == "Alignment")
        Alignment(AsInt(p));
    else if (n == "TextColor")
        TextColor(AsColor(p));
    else if (n == "BackColor")
        BackColor(AsColor(p));
    else if (n == "Border")
        Border(AsBool(p));
    else if (n == "Format")
        Format(AsString(p));
    else if (n == "Mask")
        Mask(AsString(p));
    else if (n == "AutomaticallyCheckSpelling")
        AutomaticallyCheckSpelling(AsBool(p));
    else if (n == "HideSelection")
        HideSelection(AsBool(p));
    else if (n == "AcceptTabs")
        AcceptTabs(AsBool(p));
    else if (setTextProperty(p))
        return true;
    else
        return RectControl::SetProperty(p);
    return true;
}

// ---- TextArea -----------------------------------------------------------------------------------

TextArea::TextArea() : TextEdit(new QTextEdit)
{
    // These settings match the member defaults: multi-line, vertical bar shown, horizontal bar
    // hidden, plain text only.
    QTextEdit* area = editor();
    area->setAcceptRichText(false);
    area->setTabChangesFocus(true);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QObject::connect(area, &QTextEdit::textChanged, signalContext(), [this] { Dispatch([this] { textChanged(); }); });
}

QTextEdit* TextArea::editor() const { return static_cast<QTextEdit*>(widget()); }

std::string TextArea::Text() const { return FromQt(editor()->toPlainText()); }

void TextArea::Text(const std::string& text) { editor()->setPlainText(ToQt(text)); }

int TextArea::textLength() const { return DocumentLength(editor()); }

void TextArea::truncateText(int length) { TruncateDocument(editor(), length); }

void TextArea::Multiline(bool multiline)
{
    // Multiline here only changes wrapping; the editor still accepts line breaks either way.
    m_multiline = multiline;
    applyWrap();
}

void TextArea::ScrollbarVertical(bool shown)
{
    m_scrollVertical = shown;
    editor()->setVerticalScrollBarPolicy(shown ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void TextArea::ScrollbarHorizontal(bool shown)
{
    m_scrollHorizontal = shown;
    editor()->setHorizontalScrollBarPolicy(shown ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    applyWrap();
}

void TextArea::applyWrap()
{
    // Lines wrap at the edge unless they may scroll sideways or the area
    // holds a single line.
    const bool wrap = m_multiline && !m_scrollHorizontal;
    // For example, multi-line with no horizontal bar wraps at the widget width, while turning the
    // bar on or Multiline off gives NoWrap.
    editor()->setLineWrapMode(wrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
}

void TextArea::Styled(bool styled)
{
    m_styled = styled;
    // With rich text off, pasted text arrives plain.
    editor()->setAcceptRichText(styled);
}

void TextArea::AcceptTabs(bool accept)
{
    // The base records the flag, then the editor lets Tab type a tab instead of moving focus.
    TextEdit::AcceptTabs(accept);
    editor()->setTabChangesFocus(!accept);
}

bool TextArea::SetProperty(const Property& p)
{
    const std::string& n = p.name;
    if (n == "Multiline")
        Multiline(AsBool(p));
    else if (n == "ScrollbarVertical")
        ScrollbarVertical(AsBool(p));
    else if (n == "ScrollbarHorizontal")
        ScrollbarHorizontal(AsBool(p));
    else if (n == "Styled")
        Styled(AsBool(p));
    else
        return TextEdit::SetProperty(p);
    return true;
}

// ---- TextField ----------------------------------------------------------------------------------

TextField::TextField() : TextEdit(new QLineEdit)
{
    // The line editor's textChanged also fires on setText, so program changes raise TextChange
    // too.
    QObject::connect(editor(), &QLineEdit::textChanged, signalContext(),
                     [this] { Dispatch([this] { textChanged(); }); });
}

QLineEdit* TextField::editor() const { return static_cast<QLineEdit*>(widget()); }

std::string TextField::Text() const { return editor()->text().toStdString(); }

void TextField::Text(const std::string& text) { editor()->setText(QString::fromStdString(text)); }

int TextField::textLength() const { return static_cast<int>(editor()->text().size()); }

// Keeps the first length UTF-16 units; for example, limit 3 turns "abcde" into "abc".
void TextField::truncateText(int length) { editor()->setText(editor()->text().left(length)); }

bool TextField::Password() const { return editor()->echoMode() == QLineEdit::Password; }

void TextField::Password(bool password) { editor()->setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal); }

std::string TextField::CueText() const { return editor()->placeholderText().toStdString(); }

void TextField::CueText(const std::string& cue) { editor()->setPlaceholderText(QString::fromStdString(cue)); }

bool TextField::SetProperty(const Property& p)
{
    const std::string& n = p.name;
    // Multiline is read but has no effect, so a designed value never falls through to the base.
    if (n == "Password")
        Password(AsBool(p));
    else if (n == "CueText")
        CueText(AsString(p));
    else if (n == "Multiline")
        (void)AsBool(p); // a text field always holds one line
    else
        return TextEdit::SetProperty(p);
    return true;
}

} // namespace wl
