/*
 * Turns anchors, pivot, position and size delta into pixels in two ways. PlaceIn works downwards
 * from a parent rectangle that its caller has already placed, while Size climbs the ancestors
 * itself and gives only width and height. Neither stores its result, so a changed field shows at
 * the next call.
 */
#include "platform/ui/rect_transform.h"

#include "platform/app/screen.h"
#include "platform/scene/component_registry.h"

namespace Platform {

glm::vec2 RectTransform::ParentSize() const {
    for (const SceneObject* o = GameObject().Parent(); o; o = o->Parent())
        if (const RectTransform* parent = o->GetComponent<RectTransform>()) return parent->Size();
    return {static_cast<float>(Screen::Width()), static_cast<float>(Screen::Height())};
}

glm::vec2 RectTransform::Size() const {
    // Stretched example: anchors 0 and 1 with a size delta of -20 in a parent 400 wide give 400 *
    // 1 - 20 = 380.
    const glm::vec2 span = m_AnchorMax - m_AnchorMin;
    // Only stretched anchors need the parent; skip the walk up otherwise.
    if (span == glm::vec2(0.0f)) return m_SizeDelta;
    return ParentSize() * span + m_SizeDelta;
}

ScreenRect RectTransform::PlaceIn(const ScreenRect& parent) const {
    const glm::vec2 size = parent.Max - parent.Min;
    const glm::vec2 anchorMin = parent.Min + size * m_AnchorMin;
    const glm::vec2 anchorMax = parent.Min + size * m_AnchorMax;
    const glm::vec2 own = (anchorMax - anchorMin) + m_SizeDelta;
    // The pivot is a fraction of the anchors' span here and of the element's own size in the next
    // step. Parent 0 to 200, anchors and pivot 0.5, size 100, position 0: the pivot lands at 100,
    // the element at 50 to 150.
    const glm::vec2 pivot = anchorMin + (anchorMax - anchorMin) * m_Pivot + m_AnchoredPosition;
    const glm::vec2 min = pivot - own * m_Pivot;
    return {min, min + own};
}

void RectTransform::Register(ComponentRegistry& registry) {
    registry.Register<RectTransform>("RectTransform")
        .Field("SizeDelta", &RectTransform::m_SizeDelta)
        .Field("AnchorMin", &RectTransform::m_AnchorMin)
        .Field("AnchorMax", &RectTransform::m_AnchorMax)
        .Field("Pivot", &RectTransform::m_Pivot)
        .Field("AnchoredPosition", &RectTransform::m_AnchoredPosition);
}

} // namespace Platform
