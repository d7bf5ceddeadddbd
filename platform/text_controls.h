#pragma once
// Editable text: the older edit field (one line, or many when designed
// Multiline), and the text edits, of which the text area holds many lines and
// the text field one. Texts use CR as their line break, as designed texts do.

#include "controls.h"

#include <functional>
#include <string>

class QLineEdit;
class QTextEdit;

namespace wl {

// Alignment codes of the designed values: 0 the default (left), 1 left,
// 2 centred, 3 right.

class EditField : public RectControl {
public:
    EditField();
    std::string Text() const;
    void Text(const std::string& text);
    bool Multiline() const { return m_multiline; }
    void Multiline(bool multiline);
    bool ReadOnly() const;
    void ReadOnly(bool readOnly);
    // The longest text the user may enter; 0 for no limit.
    int LimitText() const { return m_limitText; }
    void LimitText(int length);
    float TextSize() const { return textSize(); }
    void TextSize(float size) { textSize(size); }
    int TextUnit() const { return textUnit(); }
    void TextUnit(int unit) { textUnit(unit); }
    bool SetProperty(const Property& property) override;

    std::function<void(EditField&)> TextChange;

private:
    QLineEdit* line() const;
    QTextEdit* area() const;
    void textChanged();

    bool m_multiline = false;
    int m_limitText = 0;
    std::string m_format, m_mask;
    bool m_checkSpelling = false;
};

class TextEdit : public RectControl {
public:
    virtual std::string Text() const = 0;
    virtual void Text(const std::string& text) = 0;

    bool ReadOnly() const;
    void ReadOnly(bool readOnly);
    // The longest text the user may enter; 0 for no limit.
    int LimitText() const { return m_limitText; }
    void LimitText(int length);
    int Alignment() const { return m_alignment; }
    void Alignment(int alignment);
    Color TextColor() const;
    void TextColor(Color color);
    Color BackColor() const;
    void BackColor(Color color);
    bool Border() const;
    void Border(bool border);
    // Kept for the program to read: the toolkit's mask and format syntax
    // differ from the designed one, and no design here sets them.
    const std::string& Format() const { return m_format; }
    void Format(const std::string& format) { m_format = format; }
    const std::string& Mask() const { return m_mask; }
    void Mask(const std::string& mask) { m_mask = mask; }
    // Misspelt words are underlined as the user types (text areas only).
    bool AutomaticallyCheckSpelling() const { return m_checkSpelling; }
    void AutomaticallyCheckSpelling(bool check);
    // Whether the selection disappears while the control has no focus.
    bool HideSelection() const { return m_hideSelection; }
    void HideSelection(bool hide);
    // Whether the Tab key is typed into the text instead of moving the focus.
    bool AcceptTabs() const { return m_acceptTabs; }
    virtual void AcceptTabs(bool accept);
    float TextSize() const { return textSize(); }
    void TextSize(float size) { textSize(size); }
    int TextUnit() const { return textUnit(); }
    void TextUnit(int unit) { textUnit(unit); }
    bool SetProperty(const Property& property) override;

    // Raised whenever the text changes, by typing or by the program.
    std::function<void(TextEdit&)> TextChange;

protected:
    explicit TextEdit(QWidget* editor);
    // Enforces LimitText, then raises TextChange.
    void textChanged();
    virtual int textLength() const = 0;
    virtual void truncateText(int length) = 0;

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
    bool Multiline() const { return m_multiline; }
    void Multiline(bool multiline);
    bool ScrollbarVertical() const { return m_scrollVertical; }
    void ScrollbarVertical(bool shown);
    // A horizontal scroll bar means lines do not wrap.
    bool ScrollbarHorizontal() const { return m_scrollHorizontal; }
    void ScrollbarHorizontal(bool shown);
    // Whether the text keeps fonts and styles (pasted rich text included).
    bool Styled() const { return m_styled; }
    void Styled(bool styled);
    void AcceptTabs(bool accept) override;
    bool SetProperty(const Property& property) override;

protected:
    int textLength() const override;
    void truncateText(int length) override;

private:
    QTextEdit* editor() const;
    void applyWrap();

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
    bool Password() const;
    void Password(bool password);
    // The grey hint shown while the field is empty.
    std::string CueText() const;
    void CueText(const std::string& cue);
    bool SetProperty(const Property& property) override;

protected:
    int textLength() const override;
    void truncateText(int length) override;

private:
    QLineEdit* editor() const;
};

} // namespace wl
