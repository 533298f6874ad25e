// The error answer of every operation: an HTTP status and a JSON body
//   {"status": 400, "code": "invalid_field", "message": "...", "details": {"custom_id": "..."}}
// from which a client builds the report text it logs. No answer carries SQL, paths or stacks.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "stats/http/server.h"

namespace stats {

struct ApiError {
    unsigned status = 400;
    std::string code;
    std::string message;
    std::vector<std::pair<std::string, std::string>> details;  // field name, what is wrong with it
    int64_t retry_after = 0;                                   // seconds, for 429

    /// A problem with one field of the request body.
    static ApiError field(std::string name, std::string problem, std::string code = "invalid_field") {
        ApiError error{400, std::move(code), "the request's field '" + name + "' " + problem, {}};
        error.details.emplace_back(std::move(name), std::move(problem));
        return error;
    }
};

/// The answer that carries `error`.
HttpResponse error_response(const ApiError& error);

}  // namespace stats
