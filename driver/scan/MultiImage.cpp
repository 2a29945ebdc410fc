// The M-470's answers to the page flow's multi-image questions.

#include "driver/core/BrskDriverC.h"
#include "driver/core/ColorSpace.h"
#include "driver/core/DriverMembersC.h"
#include "driver/core/DriverTagValues.h"

bool BrskDriverC::MultiImageWanted() { return TagOn(*this, "TagDeleteHole") && !pM->m_ReSampling.m_Active; }

// The model's dialog library, the one its colour lattice uses.
uint32_t BrskDriverC::DropOutHueColour(int32_t hue) { return ColorLibrary().HSVtoRGB(hue, 255, 255); }
