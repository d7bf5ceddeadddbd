#pragma once
// The elastic window's record of one control: its geometry, visibility and
// text size as designed, and the code of its kind.

#include <cstdint>

namespace wordlark {

class ElasticWindowControl {
public:
    virtual ~ElasticWindowControl() = default;

    virtual bool NotARec() const { return m_bNotARec; }
    virtual void NotARec(bool notARec) { m_bNotARec = notARec; }
    virtual bool Visible() const { return m_bVisible; }
    virtual void Visible(bool visible) { m_bVisible = visible; }
    virtual std::int32_t Height() const { return m_iHeight; }
    virtual void Height(std::int32_t height) { m_iHeight = height; }
    virtual std::int32_t Left() const { return m_iLeft; }
    virtual void Left(std::int32_t left) { m_iLeft = left; }
    virtual std::int32_t TextSize() const { return m_iTextSize; }
    // 0 means the kind's default text size, which the passes scale as 13.
    virtual void TextSize(std::int32_t size) { m_iTextSize = size == 0 ? 13 : size; }
    virtual std::int32_t Top() const { return m_iTop; }
    virtual void Top(std::int32_t top) { m_iTop = top; }
    virtual std::int32_t Width() const { return m_iWidth; }
    virtual void Width(std::int32_t width) { m_iWidth = width; }
    virtual void ControlType(std::int32_t code) { m_iControlType = code; }
    virtual std::int32_t ControlType() const { return m_iControlType; }

protected:
    std::int32_t m_iLeft = 0;
    std::int32_t m_iTop = 0;
    std::int32_t m_iWidth = 0;
    std::int32_t m_iHeight = 0;
    // The control at this index is not a rectangle control: never laid out.
    bool m_bNotARec = false;
    std::int32_t m_iTextSize = 0;
    // Recorded, never applied: the program shows and hides controls itself.
    bool m_bVisible = false;
    std::int32_t m_iControlType = 0;
};

} // namespace wordlark
