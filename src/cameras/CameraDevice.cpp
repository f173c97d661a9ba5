#include "CameraDevice.h"

std::atomic<int> CCameraDevice::s_nextInstance{1};

CCameraDevice::CCameraDevice(int typeCode) : m_typeCode(typeCode), m_instance(s_nextInstance.fetch_add(1)) {}

CCameraDevice::~CCameraDevice() = default;
