#include "app/CorvelNodeView.h"

#include "app/CorvelMessages.h"

CorvelFrameNodeUi::CorvelFrameNodeUi() : handle_(CorvelHandleTable::Instance().Add(this)) {}
CorvelFrameNodeUi::~CorvelFrameNodeUi() { CorvelHandleTable::Instance().Remove(handle_); }
