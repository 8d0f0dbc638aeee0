/*
 * Keeps the one registered services object; one being destroyed clears the registration only when
 * it is registered.
 */
#include "checker/AppServices.h"

namespace {
AppServices* theServices = nullptr;
}

AppServices::~AppServices() {
    if (theServices == this)
        theServices = nullptr;
}

AppServices* AppServices::Instance() {
    return theServices;
}

void AppServices::SetInstance(AppServices* services) {
    theServices = services;
}
