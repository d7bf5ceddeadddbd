/*
 * Wraps toolkit editors as text controls: TextField sits on a one-line QLineEdit and TextArea on a
 * multi-line QTextEdit. Both share TextEdit, which keeps their common settings and turns each
 * editor change into a TextChange event after applying the length limit. EditField holds one of
 * each in a stacked layout, shows the line or the area as its Multiline setting says, and moves
 * the text between them. Properties reach the controls through tables of named setter rows, each
 * class extending its base's table; EditField's table forwards each row to the editor or editors
 * it concerns. TextArea also remembers the exact text last given, so that reading it back keeps
 * the caller's line breaks.
 */
#include "platform/ui/text_controls.h"

#include "platform/spelling/spell_check.h"

#include <QApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>

#include <vector>

namespace wl {

namespace {

// Codes 2 and 3 select centre and right; any other value, including 0 and negatives, gives left.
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

std::string FromQt(const QString& text) { return LfToCr(text.toStdString()); }

// The area's editor. Unstyled, whatever is pasted or dropped arrives as plain
// text: the toolkit would insert nothing for rich text without a plain form.
class AreaWidget : public QTextEdit {
protected:
    void insertFromMimeData(const QMimeData* source) override
    {
        // When rich text is allowed, or there is no source, the toolkit's own handling stands.
        if (acceptRichText() || !source) {
            QTextEdit::insertFromMimeData(source);
            return;
        }
        QString text = source->text();
        // For example, a drop carrying only the HTML "<b>hi</b>" inserts "hi"; a source with
        // neither form inserts nothing.
        if (text.isEmpty() && source->hasHtml())
            text = QTextDocumentFragment::fromHtml(source->html()).toPlainText();
        if (!text.isEmpty())
            insertPlainText(text);
    }
};

} // namespace

// ---- TextEdit -----------------------------------------------------------------------------------

TextEdit::TextEdit(QWidget* editor) : ShowsText(editor) {}

void TextEdit::LimitText(int length)
{
    checkWidget();
    // A negative length is stored as 0, which every check here treats as no limit, so
    // LimitText(-5) leaves the text uncut.
    m_limitText = std::max(length, 0);
    applyLimit(m_limitText);
}

void TextEdit::Alignment(int alignment)
{
    checkWidget();
    m_alignment = alignment;
    applyAlignment(alignment);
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
    // The selection colours are rebuilt after each colour change, so a hidden selection keeps
    // matching the new text and background.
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

void TextEdit::HideSelection(bool hide)
{
    checkWidget();
    m_hideSelection = hide;
    applySelectionColours();
}

void TextEdit::applySelectionColours()
{
    // Inactive, a hidden selection is drawn in the text's own colours.
    QPalette palette = widget()->palette();
    // When hidden, the inactive selection takes the widget's own Base and Text colours and cannot
    // be seen. When shown, the application's inactive highlight colours for this widget apply
    // again, undoing an earlier hide.
    const QPalette& source = m_hideSelection ? palette : QApplication::palette(widget());
    const QColor highlight = source.color(QPalette::Inactive, m_hideSelection ? QPalette::Base : QPalette::Highlight);
    const QColor text = source.color(QPalette::Inactive, m_hideSelection ? QPalette::Text : QPalette::HighlightedText);
    palette.setColor(QPalette::Inactive, QPalette::Highlight, highlight);
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText, text);
    widget()->setPalette(palette);
}

void TextEdit::AcceptTabs(bool accept)
{
    checkWidget();
    m_acceptTabs = accept;
}

void TextEdit::AutomaticallyCheckSpelling(bool check)
{
    // Only a QTextEdit has a document to check; on a one-line editor the flag is stored and
    // nothing else happens.
    m_checkSpelling = check;
    if (auto* area = qobject_cast<QTextEdit*>(widget()))
        CheckSpelling(area->document(), check);
}

void TextEdit::textChanged()
{
    // A limit of 0 means none. Signals are blocked during the cut so the shortened text does not
    // report a second change; the one TextChange below covers both.
    if (m_limitText > 0 && textLength() > m_limitText) {
        const QSignalBlocker blocker(widget());
        truncateText(m_limitText);
    }
    RaiseEvent(*this, TextChange);
}

namespace {
// The rows every text edit shares; the edit field hands them to both its
// editors.
const std::vector<KindRow<TextEdit>>& TextEditRows()
{
    using K = TextEdit;
    // Each row pairs a property name with a setter that converts the value to the type the setter
    // takes; the list is built once, on first use.
    static const std::vector<KindRow<K>> rows{
        {"Text", [](K& c, const Property& p) { c.Text(AsString(p)); }},
        {"ReadOnly", [](K& c, const Property& p) { c.ReadOnly(AsBool(p)); }},
        {"LimitText", [](K& c, const Property& p) { c.LimitText(AsInt(p)); }},
        {"Alignment", [](K& c, const Property& p) { c.Alignment(AsInt(p)); }},
        {"TextColor", [](K& c, const Property& p) { c.TextColor(AsColor(p)); }},
        {"BackColor", [](K& c, const Property& p) { c.BackColor(AsColor(p)); }},
        {"Border", [](K& c, const Property& p) { c.Border(AsBool(p)); }},
        {"Format", [](K& c, const Property& p) { c.Format(AsString(p)); }},
        {"Mask", [](K& c, const Property& p) { c.Mask(AsString(p)); }},
        {"AutomaticallyCheckSpelling", [](K& c, const Property& p) { c.AutomaticallyCheckSpelling(AsBool(p)); }},
        {"HideSelection", [](K& c, const Property& p) { c.HideSelection(AsBool(p)); }},
        {"AcceptTabs", [](K& c, const Property& p) { c.AcceptTabs(AsBool(p)); }},
    };
    return rows;
}

const std::vector<KindRow<TextArea>>& TextAreaRows()
{
    using K = TextArea;
    static const std::vector<KindRow<K>> rows{
        {"Multiline", [](K& c, const Property& p) { c.Multiline(AsBool(p)); }},
        {"ScrollbarVertical", [](K& c, const Property& p) { c.ScrollbarVertical(AsBool(p)); }},
        {"ScrollbarHorizontal", [](K& c, const Property& p) { c.ScrollbarHorizontal(AsBool(p)); }},
        {"Styled", [](K& c, const Property& p) { c.Styled(AsBool(p)); }},
    };
    return rows;
}

const std::vector<KindRow<TextField>>& TextFieldRows()
{
    using K = TextField;
    static const std::vector<KindRow<K>> rows{
        {"Password", [](K& c, const Property& p) { c.Password(AsBool(p)); }},
        {"CueText", [](K& c, const Property& p) { c.CueText(AsString(p)); }},
    };
    return rows;
}
} // namespace

const PropertyTable& TextEdit::propertyTable() const
{
    // Built once, on first use, from the shared text table with these rows added under the kind
    // name.
    static const PropertyTable table = ExtendTable<TextEdit>(textPropertyTable(), "TextEdit", TextEditRows());
    return table;
}

// ---- TextArea -----------------------------------------------------------------------------------

TextArea::TextArea() : TextEdit(new AreaWidget)
{
    QTextEdit* area = editor();
    // The area starts with plain text only and with Tab moving the focus; Styled and AcceptTabs
    // change these later.
    area->setAcceptRichText(false);
    area->setTabChangesFocus(true);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setLineWrapMode(QTextEdit::WidgetWidth);
    // Each document change reaches textChanged through Dispatch; the context object given to
    // connect ends the connection when that object is destroyed.
    QObject::connect(area, &QTextEdit::textChanged, signalContext(), [this] { Dispatch([this] { textChanged(); }); });
}

QTextEdit* TextArea::editor() const { return static_cast<QTextEdit*>(widget()); }

// The editor shows every line break as one paragraph break and hands back
// no-break spaces as plain ones. The words are the user's: what was given
// comes back byte for byte while it is unedited, and after an edit the text
// before and after the edited part keeps its own line breaks and characters.
struct TextArea::Given {
    std::string text;
    QString original;
    // `original` with each line break as one '\n'; shownAt[i] is where the
    // shown character i begins in `original`, shownAt[size] its end.
    QString shown;
    std::vector<qsizetype> shownAt;
    // The form of a line break typed into the given text.
    QString lineBreak = QStringLiteral("\r");
};

namespace {

// The document's text with its characters as they are, each paragraph break
// a '\n'.
QString HeldText(const QTextDocument& document)
{
    // Raw text keeps no-break spaces, which toPlainText would turn into plain ones. Paragraph
    // separators become '\n' so the result compares directly with Given::shown.
    return document.toRawText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

} // namespace

std::string TextArea::Text() const
{
    const QString held = HeldText(*editor()->document());
    if (!m_given)
        return FromQt(held);
    const Given& given = *m_given;
    // When nothing has been edited since the text was given, the given bytes come back as they
    // were.
    if (held == given.shown)
        return given.text;
    // The edit, or a cut to the length limit, lies between an unchanged
    // beginning and end.
    const qsizetype shortest = std::min(held.size(), given.shown.size());
    qsizetype prefix = 0, suffix = 0;
    while (prefix < shortest && held[prefix] == given.shown[prefix])
        ++prefix;
    // The suffix stops before it reaches the prefix, so the two never claim the same character.
    while (suffix < shortest - prefix && held[held.size() - 1 - suffix] == given.shown[given.shown.size() - 1 - suffix])
        ++suffix;
    const QString before = given.original.left(given.shownAt[static_cast<size_t>(prefix)]);
    // Example: given "a\r\nb" (shown "a\nb", shownAt 0,1,3,4), typing "X" after the a makes held
    // "aX\nb", with prefix 1 and suffix 2. Then before is "a", after is original from
    // shownAt[1]=1, "\r\nb", and middle is "X", giving "aX\r\nb".
    const QString after = given.original.mid(given.shownAt[static_cast<size_t>(given.shown.size() - suffix)]);
    QString middle = held.mid(prefix, held.size() - prefix - suffix);
    // Breaks typed in the edited part take the form of the first break in the given text, or "\r"
    // when that text had none.
    middle.replace(QLatin1Char('\n'), given.lineBreak);
    return (before + middle + after).toStdString();
}

void TextArea::Text(const std::string& text)
{
    auto given = std::make_shared<Given>();
    given->text = text;
    given->original = QString::fromStdString(text);
    const QString& original = given->original;
    bool breakSeen = false;
    // Each break of any form becomes one shown '\n'. A "\r\n" pair is stepped over as one, so it
    // gets a single shownAt entry and the next entry points past its '\n'.
    for (qsizetype i = 0; i < original.size(); ++i) {
        given->shownAt.push_back(i);
        const QChar c = original[i];
        const bool pair = c == QLatin1Char('\r') && i + 1 < original.size() && original[i + 1] == QLatin1Char('\n');
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar::ParagraphSeparator) {
            // Only the first break sets the form that later typed breaks will take.
            if (!breakSeen)
                given->lineBreak = original.mid(i, pair ? 2 : 1);
            breakSeen = true;
            given->shown += QLatin1Char('\n');
            i += pair ? 1 : 0;
        } else {
            given->shown += c;
        }
    }
    // The closing entry lets shownAt[shown.size()] name the end of original, so an edit that
    // reaches the end keeps nothing after it.
    given->shownAt.push_back(original.size());
    // Kept first: setting the text may cut it to the length limit at once.
    m_given = given;
    editor()->setPlainText(given->shown);
}

bool TextArea::ReadOnly() const { return editor()->isReadOnly(); }

void TextArea::ReadOnly(bool readOnly) { editor()->setReadOnly(readOnly); }

bool TextArea::Border() const { return editor()->frameShape() != QFrame::NoFrame; }

void TextArea::Border(bool border) { editor()->setFrameShape(border ? QFrame::StyledPanel : QFrame::NoFrame); }

int TextArea::textLength() const { return static_cast<int>(editor()->toPlainText().size()); }

void TextArea::truncateText(int length)
{
    // Through a cursor, so that styled text keeps its styles.
    QTextCursor cursor(editor()->document());
    // Positions count characters from the start of the document; everything from the limit to the
    // end is selected and removed.
    cursor.setPosition(length);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

void TextArea::applyLimit(int length)
{
    // A text area has no limit of its own: a longer text is cut, and typing
    // past the limit is undone as it happens.
    if (length > 0 && textLength() > length)
        truncateText(length);
}

void TextArea::applyAlignment(int alignment)
{
    QTextOption option = editor()->document()->defaultTextOption();
    option.setAlignment(AlignmentFlag(alignment));
    editor()->document()->setDefaultTextOption(option);
}

void TextArea::Multiline(bool multiline)
{
    checkWidget();
    m_multiline = multiline;
    applyWrap();
}

void TextArea::ScrollbarVertical(bool shown)
{
    editor()->setVerticalScrollBarPolicy(shown ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    m_scrollVertical = shown;
}

void TextArea::ScrollbarHorizontal(bool shown)
{
    // The horizontal bar appears only when a line is wider than the area. Turning it on also stops
    // wrapping through applyWrap, since wrapped lines would never be wider.
    editor()->setHorizontalScrollBarPolicy(shown ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    m_scrollHorizontal = shown;
    applyWrap();
}

void TextArea::applyWrap()
{
    // Lines wrap at the edge unless they may scroll sideways or the area
    // holds a single line.
    const bool wrap = m_multiline && !m_scrollHorizontal;
    editor()->setLineWrapMode(wrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
}

void TextArea::Styled(bool styled)
{
    // This governs what pasting and dropping insert, through AreaWidget's handling above.
    editor()->setAcceptRichText(styled);
    m_styled = styled;
}

void TextArea::AcceptTabs(bool accept)
{
    TextEdit::AcceptTabs(accept);
    // With tabs accepted, Tab types a tab instead of moving the focus.
    editor()->setTabChangesFocus(!accept);
}

const PropertyTable& TextArea::propertyTable() const
{
    static const PropertyTable table = ExtendTable<TextArea>(TextEdit::propertyTable(), "TextArea", TextAreaRows());
    return table;
}

// ---- TextField ----------------------------------------------------------------------------------

TextField::TextField() : TextEdit(new QLineEdit)
{
    // QLineEdit emits this for set text as well as typed text, so Text(...) also leads to a
    // TextChange.
    QObject::connect(editor(), &QLineEdit::textChanged, signalContext(),
                     [this] { Dispatch([this] { textChanged(); }); });
}

QLineEdit* TextField::editor() const { return static_cast<QLineEdit*>(widget()); }

std::string TextField::Text() const { return editor()->text().toStdString(); }

void TextField::Text(const std::string& text) { editor()->setText(QString::fromStdString(text)); }

bool TextField::ReadOnly() const { return editor()->isReadOnly(); }

void TextField::ReadOnly(bool readOnly) { editor()->setReadOnly(readOnly); }

bool TextField::Border() const { return editor()->hasFrame(); }

void TextField::Border(bool border) { editor()->setFrame(border); }

int TextField::textLength() const { return static_cast<int>(editor()->text().size()); }

void TextField::truncateText(int length) { editor()->setText(editor()->text().left(length)); }

void TextField::applyLimit(int length)
{
    // The toolkit's own default is its "no limit".
    editor()->setMaxLength(length > 0 ? length : 32767);
}

// Vertical centring is added so the text stays in the middle of a tall field, whatever the
// horizontal choice.
void TextField::applyAlignment(int alignment) { editor()->setAlignment(AlignmentFlag(alignment) | Qt::AlignVCenter); }

bool TextField::Password() const { return editor()->echoMode() == QLineEdit::Password; }

void TextField::Password(bool password) { editor()->setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal); }

std::string TextField::CueText() const { return editor()->placeholderText().toStdString(); }

void TextField::CueText(const std::string& cue) { editor()->setPlaceholderText(QString::fromStdString(cue)); }

const PropertyTable& TextField::propertyTable() const
{
    static const PropertyTable table =
        ExtendTable<TextField>(TextEdit::propertyTable(), "TextField", TextFieldRows());
    return table;
}

// ---- EditField ----------------------------------------------------------------------------------

EditField::EditField()
    : ShowsText(new QWidget), m_line(std::make_shared<TextField>()), m_area(std::make_shared<TextArea>())
{
    // The stacked layout becomes the container's layout and takes in both editors' widgets. Index
    // 0 is the line and index 1 the area, as Multiline's setCurrentIndex expects.
    auto* stack = new QStackedLayout(widget());
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(m_line->widget());
    stack->addWidget(m_area->widget());
    // Both editors report changes, but only the one being shown raises the field's TextChange.
    m_line->TextChange = [this](TextEdit&) {
        if (!m_multiline)
            RaiseEvent(*this, TextChange);
    };
    m_area->TextChange = [this](TextEdit&) {
        if (m_multiline)
            RaiseEvent(*this, TextChange);
    };
}

// The editors' widgets belong to this control's widget, which goes last.
EditField::~EditField() = default;

TextEdit& EditField::shown() const
{
    // m_multiline picks the editor, so getters such as Text and ReadOnly answer for the one the
    // user sees.
    checkWidget();
    if (m_multiline)
        return *m_area;
    return *m_line;
}

std::string EditField::Text() const { return shown().Text(); }

void EditField::Text(const std::string& text) { shown().Text(text); }

void EditField::Multiline(bool multiline)
{
    if (multiline == Multiline())
        return;
    // The text moves to the editor that shows it; a single line keeps the
    // first line only, as a one-line field cannot hold more.
    const std::string text = Text();
    m_multiline = multiline;
    {
        // While blocked, neither editor's change reaches textChanged, so moving the text raises no
        // TextChange.
        const QSignalBlocker lineBlocker(m_line->widget());
        const QSignalBlocker areaBlocker(m_area->widget());
        if (multiline) {
            m_area->Text(text);
            m_line->Text({});
        } else {
            m_line->Text(text.substr(0, text.find('\r')));
            m_area->Text({});
        }
    }
    static_cast<QStackedLayout*>(widget()->layout())->setCurrentIndex(multiline ? 1 : 0);
}

bool EditField::ReadOnly() const { return shown().ReadOnly(); }

void EditField::ReadOnly(bool readOnly)
{
    checkWidget();
    // Both editors get the setting, so it survives a change of Multiline; the getter reads the
    // shown one.
    m_line->ReadOnly(readOnly);
    m_area->ReadOnly(readOnly);
}

int EditField::LimitText() const { return shown().LimitText(); }

void EditField::LimitText(int length)
{
    checkWidget();
    // As with ReadOnly, both editors are limited, and the getter reads the limit of the shown one.
    m_line->LimitText(length);
    m_area->LimitText(length);
}

void EditField::AccessibleName(const std::string& name)
{
    // The name goes on the container and on each editor, so whichever editor is shown carries it.
    RectControl::AccessibleName(name);
    m_line->AccessibleName(name);
    m_area->AccessibleName(name);
}

const PropertyTable& EditField::propertyTable() const
{
    // Built once for all edit fields. Each shared row sets both editors, and each area or field
    // row sets only its own editor. The field's own Text and Multiline rows are added last, after
    // forwarded rows of the same names.
    static const PropertyTable table = [this] {
        using K = EditField;
        std::vector<PropertyTable::Row> rows;
        auto forward = [&](const char* name, auto to) {
            // Each row casts the control to EditField and passes the property on through the
            // chosen editor's SetProperty.
            rows.push_back({name, [to](Control& c, const Property& p) { to(static_cast<K&>(c), p); }});
        };
        for (const auto& row : TextEditRows())
            forward(row.name, [](K& c, const Property& p) {
                c.m_line->SetProperty(p);
                c.m_area->SetProperty(p);
            });
        for (const auto& row : TextAreaRows())
            forward(row.name, [](K& c, const Property& p) { c.m_area->SetProperty(p); });
        for (const auto& row : TextFieldRows())
            forward(row.name, [](K& c, const Property& p) { c.m_line->SetProperty(p); });
        forward("Text", [](K& c, const Property& p) { c.Text(AsString(p)); });
        forward("Multiline", [](K& c, const Property& p) { c.Multiline(AsBool(p)); });
        // The base is the plain text table rather than TextEdit's, since EditField is built on
        // ShowsText directly.
        return PropertyTable(textPropertyTable(), std::move(rows));
    }();
    return table;
}

} // namespace wl
