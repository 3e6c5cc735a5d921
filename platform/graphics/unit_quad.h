#pragma once

// The unit square (x and z from -0.5 to 0.5, y = 0) as two triangles in a vertex array of its own,
// for the passes whose shaders scale and place it: pictures in the room, rectangles and labels.

namespace Platform::Graphics {

class UnitQuad {
public:
    UnitQuad();
    ~UnitQuad();
    UnitQuad(const UnitQuad&) = delete;
    UnitQuad& operator=(const UnitQuad&) = delete;

    // Binds its vertex array (attribute 0: the corner's position).
    void Bind() const;
    // Draws it with the bound program; Bind() first.
    void Draw() const;

private:
    unsigned m_Vao = 0, m_Buffer = 0;
};

} // namespace Platform::Graphics
