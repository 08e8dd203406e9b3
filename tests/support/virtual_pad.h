// virtual_pad: pads plugged in and out through SDL's virtual joysticks, so tests drive the
// real game-controller path without hardware. Only this file's source includes SDL.
#pragma once

#include <string>

namespace testsupport {

// One virtual device, attached on construction and unplugged on destruction (or by unplug).
// A game controller gets SDL's own mapping (buttons and axes in SDL's game-controller
// order); a plain joystick (2 axes, 4 buttons) is a pad only through a mapping.
class VirtualPad {
public:
    explicit VirtualPad(bool game_controller = true);
    ~VirtualPad();
    VirtualPad(const VirtualPad &) = delete;
    VirtualPad &operator=(const VirtualPad &) = delete;

    bool attached() const { return id_ >= 0; }
    std::string guid() const;  // as mapping lines name the device
    // Buttons and axes by SDL's game-controller numbers; values reach the library at its
    // next poll.
    void button(int index, bool down);
    void axis(int index, int value);
    void unplug();

private:
    int id_ = -1;  // SDL's instance id
    void *joystick_ = nullptr;
};

}  // namespace testsupport
