#pragma once
// The Kestrel host ABI, everything in one include. Read in this order:
//   types.h       results, booleans, handles, interface identifiers, typed values
//   strings.h     UTF-16 strings and who allocates and frees them
//   unknown.h     the interface layout, reference counting, ks::ComPtr
//   guids.h       interface identifiers and parents
//   records.h     records the host fills or receives
//   interfaces.h  IKSInterface, IKSExtention, IKsApplication, IKSLibrary(2,3),
//                 IKSQuery, IKSPrivileges
//   xml.h         IKSXMLDocument, TKSXMLNode
//   picker.h      IKSField, IKSDataSet, IKSParams, IKSFindEvent, IKSDataPicker,
//                 IKSFindDialog, IKSGridConfig, IKSPrint
//   devices.h     card reader, payment terminal, display, payment channels,
//                 HTTP commands, process quality, telephony
//   exports.h     CreateInstance and ReleaseInstance of a module library
#include "kestrel/types.h"
#include "kestrel/strings.h"
#include "kestrel/unknown.h"
#include "kestrel/guids.h"
#include "kestrel/records.h"
#include "kestrel/interfaces.h"
#include "kestrel/xml.h"
#include "kestrel/picker.h"
#include "kestrel/devices.h"
#include "kestrel/exports.h"
