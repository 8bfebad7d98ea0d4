// opengl.h - OpenGL 1.1 and GLU for the core, without any window-system header.
#pragma once

#if defined(_WIN32)
// The Windows GL headers want two macros that normally come from <windows.h>; defining
// them here keeps the whole core free of it.
#ifndef APIENTRY
#define APIENTRY __stdcall
#endif
#ifndef WINGDIAPI
#define WINGDIAPI __declspec(dllimport)
#endif
#ifndef CALLBACK
#define CALLBACK __stdcall
#endif
#include <stddef.h>
#endif

// Apple keeps the same OpenGL 1.1 and GLU headers under the framework's name.
#if defined(__APPLE__)
#include <OpenGL/gl.h>
#include <OpenGL/glu.h>
#else
#include <GL/gl.h>
#include <GL/glu.h>
#endif
