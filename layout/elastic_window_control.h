#pragma once
// The elastic window's record of one control: its geometry, visibility and
// text size as designed, and the code of its kind.

#include <cstdint>

namespace wordlark {

class ElasticWindowControl {
public:
    virtual ~ElasticWindowControl() = default;

    virtual bool NotARec() const { return m_placeholder; }
    virtual void NotARec(bool notARec) { m_placeholder = notARec; }
    virtual bool Visible() const { return m_visible; }
    virtual void Visible(bool visible) { m_visible = visible; }
    virtual std::int32_t Height() const { return m_height; }
    virtual void Height(std::int32_t height) { m_height = height; }
    virtual std::int32_t Left() const { return m_left; }
    virtual void Left(std::int32_t left) { m_left = left; }
    virtual std::int32_t TextSize() const { return m_textSize; }
    // 0 means the kind's default text size, which the passes scale as 13.
    virtual void TextSize(std::int32_t size) { m_textSize = size == 0 ? 13 : size; }
    virtual std::int32_t Top() const { return m_top; }
    virtual void Top(std::int32_t top) { m_top = top; }
    virtual std::int32_t Width() const { return m_width; }
    virtual void Width(std::int32_t width) { m_width = width; }
    virtual void ControlType(std::int32_t code) { m_kindCode = code; }
    virtual std::int32_t ControlType() const { return m_kindCode; }

protected:
    // As designed, in window coordinates.
    std::int32_t m_left = 0;
    std::int32_t m_top = 0;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    // The control at this index is not a rectangle control: never laid out.
    bool m_placeholder = false;
    std::int32_t m_textSize = 0;
    // Recorded, never applied: the program shows and hides controls itself.
    bool m_visible = false;
    // One of ElasticControlKind.
    std::int32_t m_kindCode = 0;
};

} // namespace wordlark
