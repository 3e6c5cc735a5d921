#pragma once

// The rectangle of a UI element inside its parent's rectangle. The anchors are fractions of the
// parent's rectangle (0 .. 1 each way); the size delta is what the element adds to the anchors'
// span, so with both anchors at one point (no stretch) the size delta is the element's size.
// The parent rectangle is that of the nearest ancestor with a RectTransform, or the screen.
// Main thread only.

#include "platform/scene/component.h"

#include <glm/vec2.hpp>

namespace Platform {

class ComponentRegistry;

// A rectangle on the screen, in pixels from the bottom-left corner, y upward.
struct ScreenRect {
    glm::vec2 Min{0.0f}, Max{0.0f};
    bool Contains(glm::vec2 point) const { return point.x >= Min.x && point.y >= Min.y && point.x <= Max.x && point.y <= Max.y; }
};

class RectTransform : public Component {
public:
    const glm::vec2& SizeDelta() const { return m_SizeDelta; }
    void SetSizeDelta(const glm::vec2& size) { m_SizeDelta = size; }
    const glm::vec2& AnchorMin() const { return m_AnchorMin; }
    void SetAnchorMin(const glm::vec2& anchor) { m_AnchorMin = anchor; }
    const glm::vec2& AnchorMax() const { return m_AnchorMax; }
    void SetAnchorMax(const glm::vec2& anchor) { m_AnchorMax = anchor; }
    const glm::vec2& Pivot() const { return m_Pivot; }
    void SetPivot(const glm::vec2& pivot) { m_Pivot = pivot; }
    const glm::vec2& AnchoredPosition() const { return m_AnchoredPosition; }
    void SetAnchoredPosition(const glm::vec2& position) { m_AnchoredPosition = position; }

    // This element's rectangle inside its parent's rectangle `parent` (drawing and touching walk
    // the UI from the canvas down, placing each element in its parent's rectangle).
    ScreenRect PlaceIn(const ScreenRect& parent) const;

    // Width and height in pixels: the parent's size times the anchors' span, plus the size delta.
    glm::vec2 Size() const;
    float Width() const { return Size().x; }
    float Height() const { return Size().y; }

    // Type "RectTransform": fields "SizeDelta", "AnchorMin", "AnchorMax", "Pivot",
    // "AnchoredPosition".
    static void Register(ComponentRegistry& registry);

private:
    glm::vec2 ParentSize() const;

    glm::vec2 m_SizeDelta{100.0f, 100.0f};
    glm::vec2 m_AnchorMin{0.5f, 0.5f};
    glm::vec2 m_AnchorMax{0.5f, 0.5f};
    glm::vec2 m_Pivot{0.5f, 0.5f};
    glm::vec2 m_AnchoredPosition{0.0f, 0.0f};
};

} // namespace Platform
