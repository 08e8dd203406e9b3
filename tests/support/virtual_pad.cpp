// virtual_pad: SDL's virtual joysticks behind the tests' pad helper.
#include "virtual_pad.h"

#include <SDL.h>

namespace testsupport {

namespace {

int deviceIndex(SDL_JoystickID id) {
    for (int i = 0; i < SDL_NumJoysticks(); i++)
        if (SDL_JoystickGetDeviceInstanceID(i) == id)
            return i;
    return -1;
}

}  // namespace

VirtualPad::VirtualPad(bool game_controller) {
    // Attaching needs the joystick subsystem, which the library may not have started yet.
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0)
        return;
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = game_controller ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_UNKNOWN;
    desc.naxes = game_controller ? SDL_CONTROLLER_AXIS_MAX : 2;
    desc.nbuttons = game_controller ? SDL_CONTROLLER_BUTTON_MAX : 4;
    desc.name = game_controller ? "rididoda test pad" : "rididoda test stick";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0)
        return;
    SDL_Joystick *joystick = SDL_JoystickOpen(index);
    if (!joystick) {
        SDL_JoystickDetachVirtual(index);
        return;
    }
    joystick_ = joystick;
    id_ = SDL_JoystickInstanceID(joystick);
}

VirtualPad::~VirtualPad() {
    unplug();
}

std::string VirtualPad::guid() const {
    if (!joystick_)
        return "";
    char text[64];
    SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(static_cast<SDL_Joystick *>(joystick_)), text, sizeof text);
    // SDL matches a mapping line against the GUID without the name's checksum (its third and
    // fourth byte), which is how mapping databases write them.
    std::string guid = text;
    if (guid.size() == 32)
        guid.replace(4, 4, "0000");
    return guid;
}

void VirtualPad::button(int index, bool down) {
    if (joystick_)
        SDL_JoystickSetVirtualButton(static_cast<SDL_Joystick *>(joystick_), index, down ? 1 : 0);
}

void VirtualPad::axis(int index, int value) {
    if (joystick_)
        SDL_JoystickSetVirtualAxis(static_cast<SDL_Joystick *>(joystick_), index, static_cast<Sint16>(value));
}

void VirtualPad::unplug() {
    if (!joystick_)
        return;
    SDL_JoystickClose(static_cast<SDL_Joystick *>(joystick_));
    joystick_ = nullptr;
    const int index = deviceIndex(id_);
    if (index >= 0)
        SDL_JoystickDetachVirtual(index);
    id_ = -1;
}

}  // namespace testsupport
