// Everything of the wire protocol in one include.
#pragma once

#include "kinglet/protocol/bitmap_file.h"
#include "kinglet/protocol/command_catalogue.h"
#include "kinglet/protocol/device_constants.h"
#include "kinglet/protocol/device_records.h"
#include "kinglet/protocol/handle_record.h"
#include "kinglet/protocol/heap_record.h"
#include "kinglet/protocol/memory_records.h"
#include "kinglet/protocol/module_record.h"
#include "kinglet/protocol/network_reply.h"
#include "kinglet/protocol/process_path_area.h"
#include "kinglet/protocol/process_record.h"
#include "kinglet/protocol/request_header.h"
#include "kinglet/protocol/text.h"
#include "kinglet/protocol/thread_record.h"
#include "kinglet/protocol/window_record.h"
