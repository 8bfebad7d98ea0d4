// patch_drawing.cpp - the per-frame path: the terrain's batch, the culled octree walk and the
// eight triangles of each patch. Nothing here allocates.
#include "base/opengl.h"
#include "terrain/octree.h"
#include "terrain/patch_layout.h"
#include "terrain/terrain.h"
#include "texture/texture.h"
#include "visibility/frustum.h"

void beginTerrainDraw(const Texture* texture, bool holes) {
    const bool cut = texture != nullptr && holes;
    // The alpha test and its function are colour-buffer state: pushed with the colour, so that
    // the grid, the font and the next frame never see them.
    glPushAttrib(cut ? GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT : GL_CURRENT_BIT);
    if (texture != nullptr) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture->textureId);
        if (cut) {
            // Half way between a texel of data (alpha 1) and one of none (alpha 0): filtered
            // between the two, the cut falls on the edge between them.
            glAlphaFunc(GL_GEQUAL, 0.5f);
            glEnable(GL_ALPHA_TEST);
        }
    } else {
        glDisable(GL_TEXTURE_2D);
        glColor3f(0.0f, 1.0f, 0.0f);
    }
}

void endTerrainDraw(bool texturing) {
    glPopAttrib();
    if (!texturing) glDisable(GL_TEXTURE_2D);
}

void Terrain::draw(bool texturing) const {
    beginTerrainDraw(textured ? texture.get() : nullptr, holes);
    if (root) {
        glBegin(GL_TRIANGLES);
        root->drawVisible();
        glEnd();
    }
    endTerrainDraw(texturing);
}

void OctreeNode::drawVisible() const {
    if (!frustum.touchesCube(center.x, center.y, center.z, size / 2.0f)) return;
    if (subdivided) {
        for (const std::unique_ptr<OctreeNode>& child : children) child->drawVisible();
        return;
    }
    if (!terrain->vertices.empty() && drawCallback != nullptr) drawCallback(terrain, this);
}

void drawPatchesPlain(const Terrain* terrain, const OctreeNode* leaf) {
    const float* v = terrain->vertices.data();
    for (const int32_t f : leaf->patchList) {
        for (const int32_t k : patchTriangles) {
            const float* p = v + 3 * static_cast<size_t>(f + k);
            glVertex3f(p[0], p[1], p[2]);
        }
    }
}

void drawPatchesTextured(const Terrain* terrain, const OctreeNode* leaf) {
    const float* v = terrain->vertices.data();
    float temp[2] = {0.0f, 0.0f};
    for (const int32_t f : leaf->patchList) {
        for (const int32_t k : patchTriangles) {
            terrain->texCoordOf(temp, f + k);
            glTexCoord2f(temp[0], temp[1]);
            const float* p = v + 3 * static_cast<size_t>(f + k);
            glVertex3f(p[0], p[1], p[2]);
        }
    }
}
