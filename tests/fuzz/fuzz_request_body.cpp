// Fuzz target: any bytes as the JSON body of an entry and of a report,
// through the API's own handler with its limits off. Every answer is one the
// server means to give (never 500), and an error is JSON with its code and
// message.
#include <cstddef>
#include <cstdint>
#include <string>

#include "server/api.h"
#include "server/http.h"
#include "server_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace marovane;
    fuzz::ServerScratch& scratch = fuzz::Scratch(true);
    const std::string body(reinterpret_cast<const char*>(data), size);
    for (const char* target : {"/api/v1/names", "/api/v1/reports"}) {
        server::ApiRequest call;
        call.method = "POST";
        call.target = target;
        call.contentType = "application/json";
        call.body = body;
        call.client = "198.51.100.7";
        const server::ApiResponse answer = scratch.api->Handle(call);
        fuzz::Require(answer.status != 415 && answer.status != 405 && answer.status != 429);
        auto response = server::Answers::FromApi(answer, true, false);
        fuzz::Require(fuzz::CheckResponse(response, false, body));
    }
    return 0;
}
