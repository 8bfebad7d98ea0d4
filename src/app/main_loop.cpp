// main_loop.cpp - one message per look at the queue; a frame only when the queue is empty.
#include "app/main_loop.h"

#include "app/application.h"
#include "app/overlay.h"
#include "app/platform/platform.h"
#include "app/projection.h"
#include "app/screenshot.h"
#include "app/view_keys.h"
#include "app/window.h"
#include "base/opengl.h"
#include "terrain/lod_terrain.h"
#include "terrain/terrain.h"
#include "terrain/tiled_terrain.h"
#include "visibility/frustum.h"

namespace {

// How long a minimised viewer sleeps between looks when no message wakes it.
const int minimizedWaitMilliseconds = 100;

}  // namespace

int runMessageLoop() {
    // Times count from here: the first tick's interval is the time since the loop began, not
    // since the system did.
    application.frameTimer = FrameTimer();
    startClocks();
    int quitCode = 0;
    for (;;) {
        const MessageLook look = platformTakeMessage(quitCode);
        if (look == MessageLook::quit) {
            break;
        }
        if (look == MessageLook::empty && platformIsMinimized(application.hwnd)) {
            // Nobody sees the frames: wait for the restore (or a close) instead of drawing.
            // No tick runs meanwhile to see the focus go, and the restore may bring it back
            // before the next tick: the pointer, wherever the user left it, is sent home first.
            application.camera.cursorHomed = false;
            platformWaitMessage(minimizedWaitMilliseconds);
        } else if (look == MessageLook::empty) {
            application.frameTimer.update();
            tickCamera(application.camera);
            tickViewKeys(platformMilliseconds());
            drawFrame();
        }
    }
    shutDown();
    return quitCode;
}

CameraInput cameraInput() {
    return CameraInput{application.hwnd, application.width, application.height, tickInterval};
}

void tickCamera(Camera& camera) {
    camera.tick(cameraInput());
    updateTickClock();
}

void drawFrame() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The model-view matrix is current: the viewport set-up leaves it so, and every step
    // below returns to it.
    glLoadIdentity();
    application.camera.applyLookAt();
    frustum.extract();
    glPushAttrib(GL_CURRENT_BIT);
    applyDisplayFlags();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    drawGrid();
    tiledTerrain.poll();
    if (tiledTerrain.loaded()) {
        tiledTerrain.draw(application.texturing);
    } else if (lodTerrain.loaded()) {
        lodTerrain.draw(application.texturing);
    } else {
        terrain.draw(application.texturing);
    }
    if (application.showFps) {
        application.font.print(10, 10, "FPS %i",
                               static_cast<int>(application.frameTimer.framesPerSecond));
    }
    drawOverlay(platformMilliseconds());
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
    // The finished frame, before the swap leaves the back buffer undefined.
    writeAskedScreenshot(platformMilliseconds());
    platformSwapBuffers(application.hdc);
}

bool groundUnder(float x, float z, float& height) {
    if (tiledTerrain.loaded()) return tiledTerrain.heightAt(x, z, height);
    if (lodTerrain.loaded()) return lodTerrain.heightAt(x, z, height);
    return terrain.heightAt(x, z, height);
}

void applyDisplayFlags() {
    if (application.lighting) {
        glEnable(GL_LIGHTING);
    } else {
        glDisable(GL_LIGHTING);
    }
    if (application.texturing) {
        glEnable(GL_TEXTURE_2D);
    } else {
        glDisable(GL_TEXTURE_2D);
    }
}

void drawGrid() {
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glPushAttrib(GL_CURRENT_BIT);
    glColor3ub(0, 255, 0);
    const float half = static_cast<float>(referenceGridHalfSide);
    // A float counter, as the lines' coordinates are floats: one line each way a whole step
    // from -half to half.
    for (float x = -half; x <= half; x += 1.0f) {
        glBegin(GL_LINES);
        glVertex3f(-half, 0.0f, x);
        glVertex3f(half, 0.0f, x);
        glVertex3f(x, 0.0f, -half);
        glVertex3f(x, 0.0f, half);
        glEnd();
    }
    glPopAttrib();
    if (application.texturing) {
        glEnable(GL_TEXTURE_2D);
    }
    if (application.lighting) {
        glEnable(GL_LIGHTING);
    }
}
