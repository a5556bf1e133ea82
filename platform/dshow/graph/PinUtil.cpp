/*
 * Walks a filter's pins and a pin's proposed types through their COM enumerators, giving back
 * whatever those hand out.
 */
#include "platform/dshow/graph/PinUtil.h"

std::vector<ComPtr<IPin>> PinsOf(IBaseFilter* filter) {
  std::vector<ComPtr<IPin>> pins;
  ComPtr<IEnumPins> enumerator;
  if (FAILED(filter->EnumPins(enumerator.ReleaseAndGetAddressOf()))) return pins;
  IPin* pin = nullptr;
  while (enumerator->Next(1, &pin, nullptr) == S_OK) {
    ComPtr<IPin> held;
    // Next has already added a reference for the caller. Attach takes it over without adding
    // another, so the pin is not leaked.
    held.Attach(pin);
    pins.push_back(held);
  }
  return pins;
}

PIN_DIRECTION DirectionOf(IPin* pin) {
  PIN_DIRECTION direction = PINDIR_INPUT;
  pin->QueryDirection(&direction);
  return direction;
}

bool FirstType(IPin* pin, CMediaType* type) {
  ComPtr<IEnumMediaTypes> types;
  if (FAILED(pin->EnumMediaTypes(types.ReleaseAndGetAddressOf()))) return false;
  AM_MEDIA_TYPE* first = nullptr;
  if (types->Next(1, &first, nullptr) != S_OK) return false;
  *type = *first;
  DeleteMediaType(first);
  return true;
}
