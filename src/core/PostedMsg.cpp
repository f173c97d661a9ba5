#include "PostedMsg.h"

std::atomic<int> CPostedMsg::s_live{0};

CPostedMsg::CPostedMsg(int message) : QEvent(QEvent::Type(message)) { ++s_live; }

CPostedMsg::~CPostedMsg() { --s_live; }
