#pragma once

#include "engine/core/component.h"

// Base of every controller the hub owns. The hub calls Init once, in list order, at start-up.
class BaseController : public engine::Behaviour {
public:
    virtual void Init() {}
};
