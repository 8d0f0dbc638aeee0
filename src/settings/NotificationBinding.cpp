/*
 * Defines the binding's virtual destructor, so implementations held through base pointers are
 * destroyed fully.
 */
#include "settings/NotificationBinding.h"

NotificationBinding::~NotificationBinding() = default;
