#pragma once
// The plain dialog fields live with the application, where the Preferences
// pages of the bridges reach them too.
#include "app/CorvelDialogFields.h"
