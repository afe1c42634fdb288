#pragma once
// Data-set routines of Global (DataSetToPacket, SortDataSet, BuildTopShare) are declared here
// once the client data set exists.
