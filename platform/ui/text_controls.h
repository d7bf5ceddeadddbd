#pragma once
// Editable text: the text edits, of which the text area holds many lines and
// the text field one, and the older edit field (one line, or many when
// designed Multiline). Texts use CR as their line break, as designed texts do.

#include "platform/ui/controls.h"

#include <functional>
#include <string>

class QLineEdit;
class QTextEdit;

namespace wl {

// Alignment codes of the designed values: 0 the default (left), 1 left,
// 2 centred, 3 right.

class TextEdit : public ShowsText<RectControl> {
public:
    virtual std::string Text() const = 0;
    virtual void Text(const std::string& text) = 0;

    virtual bool ReadOnly() const = 0;
    virtual void ReadOnly(bool readOnly) = 0;
    // The longest text the user may enter; 0 for no limit.
    int LimitText() const { return checkWidget(), m_limitText; }
    void LimitText(int length);
    int Alignment() const { return checkWidget(), m_alignment; }
    void Alignment(int alignment);
    Color TextColor() const;
    void TextColor(Color color);
    Color BackColor() const;
    void BackColor(Color color);
    virtual bool Border() const = 0;
    virtual void Border(bool border) = 0;
    // Kept for the program to read: the toolkit's mask and format syntax
    // differ from the designed one, and no design here sets them.
    const std::string& Format() const { return checkWidget(), m_format; }
    void Format(const std::string& format) { checkWidget(), m_format = format; }
    const std::string& Mask() const { return checkWidget(), m_mask; }
    void Mask(const std::string& mask) { checkWidget(), m_mask = mask; }
    // Misspelt words are underlined as the user types (text areas only).
    bool AutomaticallyCheckSpelling() const { return checkWidget(), m_checkSpelling; }
    void AutomaticallyCheckSpelling(bool check);
    // Whether the selection disappears while the control has no focus.
    bool HideSelection() const { return checkWidget(), m_hideSelection; }
    void HideSelection(bool hide);
    // Whether the Tab key is typed into the text instead of moving the focus.
    bool AcceptTabs() const { return checkWidget(), m_acceptTabs; }
    virtual void AcceptTabs(bool accept);

    // Raised whenever the text changes, by typing or by the program.
    std::function<void(TextEdit&)> TextChange;

protected:
    explicit TextEdit(QWidget* editor);
    const PropertyTable& propertyTable() const override;
    // Enforces LimitText, then raises TextChange.
    void textChanged();
    virtual int textLength() const = 0;
    virtual void truncateText(int length) = 0;
    // How the editor keeps to the limit (0: none) and shows the alignment.
    virtual void applyLimit(int length) = 0;
    virtual void applyAlignment(int alignment) = 0;

private:
    void applySelectionColours();

    int m_limitText = 0;
    int m_alignment = 0;
    std::string m_format, m_mask;
    bool m_checkSpelling = false;
    bool m_hideSelection = false;
    bool m_acceptTabs = false;
};

class TextArea : public TextEdit {
public:
    TextArea();
    std::string Text() const override;
    void Text(const std::string& text) override;
    bool ReadOnly() const override;
    void ReadOnly(bool readOnly) override;
    bool Border() const override;
    void Border(bool border) override;
    bool Multiline() const { return checkWidget(), m_multiline; }
    void Multiline(bool multiline);
    bool ScrollbarVertical() const { return checkWidget(), m_scrollVertical; }
    void ScrollbarVertical(bool shown);
    // A horizontal scroll bar means lines do not wrap.
    bool ScrollbarHorizontal() const { return checkWidget(), m_scrollHorizontal; }
    void ScrollbarHorizontal(bool shown);
    // Whether the text keeps fonts and styles; unstyled, pasted rich text
    // arrives as plain text.
    bool Styled() const { return checkWidget(), m_styled; }
    void Styled(bool styled);
    void AcceptTabs(bool accept) override;

protected:
    const PropertyTable& propertyTable() const override;
    int textLength() const override;
    void truncateText(int length) override;
    void applyLimit(int length) override;
    void applyAlignment(int alignment) override;

private:
    QTextEdit* editor() const;
    void applyWrap();

    // The text last given, to be handed back as it was (see Text()).
    struct Given;
    std::shared_ptr<const Given> m_given;
    bool m_multiline = true;
    bool m_scrollVertical = true;
    bool m_scrollHorizontal = false;
    bool m_styled = false;
};

class TextField : public TextEdit {
public:
    TextField();
    std::string Text() const override;
    void Text(const std::string& text) override;
    bool ReadOnly() const override;
    void ReadOnly(bool readOnly) override;
    bool Border() const override;
    void Border(bool border) override;
    bool Password() const;
    void Password(bool password);
    // The grey hint shown while the field is empty.
    std::string CueText() const;
    void CueText(const std::string& cue);

protected:
    const PropertyTable& propertyTable() const override;
    int textLength() const override;
    void truncateText(int length) override;
    void applyLimit(int length) override;
    void applyAlignment(int alignment) override;

private:
    QLineEdit* editor() const;
};

// The older kind, not a text edit: a text field and a text area in one
// place, of which Multiline shows one. Designed values of the text edits
// reach both, and those of one kind only reach that one.
class EditField : public ShowsText<RectControl> {
public:
    EditField();
    ~EditField() override;
    std::string Text() const;
    void Text(const std::string& text);
    bool Multiline() const { return checkWidget(), m_multiline; }
    void Multiline(bool multiline);
    bool ReadOnly() const;
    void ReadOnly(bool readOnly);
    // The longest text the user may enter; 0 for no limit.
    int LimitText() const;
    void LimitText(int length);
    // The editor that has the focus is what assistive technology reads: both
    // carry the name.
    void AccessibleName(const std::string& name) override;
    using RectControl::AccessibleName;

    std::function<void(EditField&)> TextChange;

protected:
    const PropertyTable& propertyTable() const override;

private:
    TextEdit& shown() const;

    Ref<TextField> m_line;
    Ref<TextArea> m_area;
    bool m_multiline = false;
};

} // namespace wl
