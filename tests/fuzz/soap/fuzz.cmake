kvo_add_fuzz(soap soap_response LIBS kvo_platform_soap)
